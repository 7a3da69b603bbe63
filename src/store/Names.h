#pragma once

#include <QLatin1StringView>

// Column names of the shared database. The statements of the
// windows spell them in mixed case; Firebird matches unquoted names
// without regard to case.
namespace Columns {
// DOCUMENTS
inline constexpr QLatin1StringView Id{"ID"};
inline constexpr QLatin1StringView RegisteredDate{"REGISTERED_DATE"};
inline constexpr QLatin1StringView AddressOfFile{"ADDRESS_OF_FILE"};
inline constexpr QLatin1StringView FileName{"FILE_NAME"};
inline constexpr QLatin1StringView UserName{"USER_NAME"};
inline constexpr QLatin1StringView DataFile{"DATA_FILE"};
inline constexpr QLatin1StringView DataCode{"DATA_CODE"};
inline constexpr QLatin1StringView Ts{"TS"};
inline constexpr QLatin1StringView TextFile{"TEXT_FILE"};
inline constexpr QLatin1StringView Secret{"SECRET"};
inline constexpr QLatin1StringView InOut{"INOUT"};
// KEY_WORDS
inline constexpr QLatin1StringView KeywordNo{"KEYWORD_NO"};
inline constexpr QLatin1StringView KeyWord{"KEY_WORD"};
// USER_REGISTRY
inline constexpr QLatin1StringView UserPassword{"USER_PASSWORD"};
inline constexpr QLatin1StringView Name{"NAME"};
inline constexpr QLatin1StringView UserLogIn{"USER_LOG_IN"};
// MEMO
inline constexpr QLatin1StringView InputNo{"INPUTNO"};
inline constexpr QLatin1StringView Title{"TITLE"};
inline constexpr QLatin1StringView MemoText{"MEMO"};
} // namespace Columns

inline constexpr int kFileNameLength = 500;
