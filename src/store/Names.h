#pragma once

#include <QLatin1StringView>

// Column names the note windows bind their fields to. Statements spell
// names in mixed case; Firebird matches unquoted names without regard to
// case.
namespace Columns {
// MEMO
inline constexpr QLatin1StringView InputNo{"INPUTNO"};
inline constexpr QLatin1StringView Title{"TITLE"};
inline constexpr QLatin1StringView MemoText{"MEMO"};
} // namespace Columns
