/*
 * Fills a database with made-up documents, their keywords and notes, and tells which search values
 * will find planted rows in it. generateData and searchValuesFor share the word indexes and
 * plantEvery, so both must be given the same DataShape and change together. All rows go in through
 * one transaction. One seeded random engine feeds every draw, so adding or moving a draw changes
 * all the data after it.
 */
#include "DataGenerator.h"

#include "FbClient.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

const std::array<const char *, 20> kNouns = {
    "契約書", "請求書", "見積書", "議事録", "報告書", "設計書", "仕様書", "提案書", "納品書", "稟議書",
    "企画書", "手順書", "計画書", "調査票", "申請書", "通知書", "案内状", "覚書", "明細書", "説明書"};

const std::array<const char *, 16> kSentences = {
    "本書は関係部署との打合せの結果をまとめたものです。",
    "次回の会議までに各担当者は資料を準備してください。",
    "見積金額については先方と再度調整が必要です。",
    "The schedule was agreed with the customer last week. ",
    "納期は来月末とし、検収は翌月に行います。",
    "変更点は別紙の一覧表に記載しています。",
    "Please check the attached drawings before approval. ",
    "品質確認の結果、重大な不具合は見つかりませんでした。",
    "保守契約の更新について社内で検討しています。",
    "費用の内訳は以下のとおりです。",
    "担当者が不在の場合は代理の者が対応します。",
    "The figures in section three were revised. ",
    "試験環境の構築は今月中に完了する予定です。",
    "資料の保存期間は五年とします。",
    "旧版の文書は廃棄せず保管庫に移してください。",
    "問い合わせ先は総務課です。"};

const std::array<const char *, 6> kExtensions = {"doc", "pdf", "txt", "rtf", "sxw", "xls"};

// What a file name is about: a place and a section (20 × 20), drawn with
// Zipf's law, so that their parts come in shares from about 10 % down to
// well under 0.1 %, as names in an office do.
const std::array<const char *, 20> kPlaces = {"本社", "東京", "大阪", "名古屋", "福岡", "札幌", "仙台",
                                              "広島", "横浜", "神戸", "京都",   "千葉", "埼玉", "静岡",
                                              "新潟", "金沢", "岡山", "熊本",   "那覇", "高松"};
const std::array<const char *, 20> kSections = {"総務", "経理", "営業", "人事", "開発", "品質", "購買",
                                                "法務", "広報", "企画", "設備", "物流", "製造", "保守",
                                                "監査", "情報", "研修", "安全", "資材", "顧客"};

// The result counts from 0, so index 0 has rank 1. The distribution scales the weights itself:
// with 400 ranks they add up to about 6.57, which gives index 0 a share of about 15 %.
std::discrete_distribution<int> zipf(int n)
{
    std::vector<double> weights;
    for (int rank = 1; rank <= n; ++rank)
        weights.push_back(1.0 / rank);
    return std::discrete_distribution<int>(weights.begin(), weights.end());
}

// 7919 shares no factor with 400, so the 400 indexes map to 400 different subjects. Index 1 gives
// 7919 % 400 = 319, which is place 19 and section 15: 高松情報.
std::string subject(int index)
{
    // A fixed shuffle of the ranks, so that the commonest subjects do not
    // all share one place.
    const int shuffled = int((quint64(index) * 7919u) % (kPlaces.size() * kSections.size()));
    return std::string(kPlaces[size_t(shuffled) % kPlaces.size()]) + kSections[size_t(shuffled) / kPlaces.size()];
}

std::string word(int index)
{
    // "契約書-007": a noun and a number; no word contains another. Parts
    // of them are in many shares of the rows, as users type them: "-123"
    // in 0.1 %, "-12" in 1 %, "-1" in 10 %, "画書" (企画書, 計画書) in 10 %.
    char number[16];
    // The noun changes with each index and the number after every 20: index 163 is noun 3 with
    // number 8, "議事録-008".
    std::snprintf(number, sizeof number, "-%03d", index / int(kNouns.size()) % 1000);
    return std::string(kNouns[size_t(index) % kNouns.size()]) + number;
}

// Returns exactly `bytes` bytes, not characters. Only whole sentences are added and the rest is
// filled with dots, so no UTF-8 character is cut in two.
std::string filler(std::mt19937 &random, int bytes)
{
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, kSentences.size() - 1);
    for (;;) {
        const char *sentence = kSentences[pick(random)];
        if (text.size() + std::strlen(sentence) > size_t(bytes))
            break;
        text += sentence;
    }
    text.append(size_t(bytes) - text.size(), '.');
    return text;
}

std::string users(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "user%02d", index);
    return name;
}

} // namespace

namespace {
// 20 nouns times 1000 numbers: a larger vocabulary would make word() return the same word for
// different indexes.
const int kVocabulary = 20000;
// Note titles draw from the keywords' words; one title in a hundred has
// the planted note word.
const int kTitleVocabulary = kVocabulary;
// As words these are 提案書-000, 議事録-008 and 案内状-026. They also lie in the range of the random draws,
// so each turns up in other documents too.
const int kWord1 = 7, kWord2 = 163, kWord3 = 536;
const int kNoteWord = 42;
// The distance between planted documents: 50 up to 5,000 documents, then a hundredth of the total,
// so that about 100 are planted however large the data gets (100,000 documents give a distance of
// 1,000).
int plantEvery(const DataShape &shape) { return std::max(50, shape.documents / 100); }
// Shares in percent of documents with 1..8 keywords: 3.5 on average.
const std::array<int, 8> kKeywordSpread = {10, 22, 25, 18, 11, 7, 4, 3};
} // namespace

SearchValues searchValuesFor(const DataShape &shape)
{
    SearchValues v;
    v.keyword1 = QString::fromStdString(word(kWord1));
    v.keyword2 = QString::fromStdString(word(kWord2));
    v.keyword3 = QString::fromStdString(word(kWord3));
    // Matches the test in generateData, which plants the last document of each full group of
    // plantEvery documents; an incomplete group at the end has none.
    v.documentsWithAllThree = shape.documents / plantEvery(shape);
    v.noteWord = QString::fromStdString(word(kNoteWord));
    v.yearStart = QDate(2020, 1, 1);
    v.yearEnd = QDate(2020, 12, 31);
    // A tenth of the documents, from 1 to 1,000 ids, starting just past the middle: 5,000
    // documents give ids 2501 to 3000. This counts on ids being handed out from 1 upwards.
    const int width = std::min(1000, std::max(1, shape.documents / 10));
    v.firstId = shape.documents / 2 + 1;
    v.lastId = v.firstId + width - 1;
    return v;
}

double generateData(const std::string &databasePath, const DataShape &shape)
{
    QElapsedTimer timer;
    timer.start();
    const int every = plantEvery(shape);

    // The fixed seed makes repeated runs of one build draw the same sequence for the same shape.
    std::mt19937 random(20240601u);
    std::uniform_int_distribution<int> pickWord(0, kVocabulary - 1);
    std::uniform_int_distribution<int> pickTitleWord(0, kTitleVocabulary - 1);
    std::uniform_int_distribution<int> pickUser(1, 20);
    std::uniform_int_distribution<int> pickByte(0, 255);
    std::discrete_distribution<int> pickKeywordCount(kKeywordSpread.begin(), kKeywordSpread.end());
    std::uniform_int_distribution<int> pickNoun(0, int(kNouns.size()) - 1);
    std::discrete_distribution<int> pickSubject = zipf(int(kPlaces.size() * kSections.size()));

    fb::Database database(databasePath);
    fb::Transaction transaction(database);
    fb::Statement insertDocument(
        transaction,
        "INSERT INTO DOCUMENTS (REGISTERED_DATE,ADDRESS_OF_FILE,FILE_NAME,USER_NAME,DATA_FILE,DATA_CODE,TS,TEXT_FILE) "
        "VALUES (?,?,?,?,?,?,?,?) RETURNING ID");
    fb::Statement insertKeyword(transaction, "INSERT INTO KEY_WORDS (ID,KEY_WORD,USER_NAME,TS) VALUES (?,?,?,?)");
    fb::Statement insertNote(transaction, "INSERT INTO MEMO (TITLE,MEMO,USER_NAME,TS) VALUES (?,?,?,?)");

    std::string data(size_t(shape.dataFileBytes), '\0');
    // The last day counts too, hence + 1.
    const qint64 span = shape.firstDate.daysTo(shape.lastDate) + 1;
    for (int i = 0; i < shape.documents; ++i) {
        // Dates rise evenly with i and stay within the span, as i is below documents: with 366
        // days and 1,000 documents, i = 999 gives day 365, the last date. The 64-bit span keeps
        // the product from overflowing an int.
        const QDate date = shape.firstDate.addDays(span * i / shape.documents);
        const std::string user = users(pickUser(random));
        char fileName[96];
        std::snprintf(fileName, sizeof fileName, "%s%s_%06d.%s", subject(pickSubject(random)).c_str(),
                      kNouns[size_t(pickNoun(random))], i + 1, kExtensions[size_t(i) % kExtensions.size()]);
        // Fresh random bytes for each document, so that the contents neither repeat nor compress
        // well.
        for (char &c : data)
            c = char(pickByte(random));
        const std::string text = filler(random, shape.textBytes);

        fb::Message &in = insertDocument.input();
        in.setDate(0, date.year(), date.month(), date.day());
        in.setText(1, "/home/" + user + "/文書/" + fileName);
        in.setText(2, fileName);
        in.setText(3, user);
        // The blob is written first and in the same transaction, because the row stores only its
        // id.
        in.setBlob(4, fb::writeBlob(transaction, data.data(), data.size()));
        in.setText(5, "code");
        in.setDate(6, date.year(), date.month(), date.day());
        in.setBlob(7, fb::writeBlob(transaction, text.data(), text.size()));
        insertDocument.execute(transaction);
        // The keyword rows below need the id the database has just assigned.
        const int id = insertDocument.output().getInt(0);

        const int count = std::min(shape.maxKeywordsPerDocument, pickKeywordCount(random) + 1);
        std::vector<int> words;
        // Planted documents get all three words even when the drawn count or
        // maxKeywordsPerDocument is smaller; the loop below only adds what is still lacking.
        if (i % every == every - 1)
            words = {kWord1, kWord2, kWord3};
        while (int(words.size()) < count) {
            const int candidate = pickWord(random);
            // A word already chosen is drawn again, so a document never has the same keyword
            // twice.
            if (std::find(words.begin(), words.end(), candidate) == words.end())
                words.push_back(candidate);
        }
        for (const int w : words) {
            fb::Message &kw = insertKeyword.input();
            kw.setInt(0, id);
            kw.setText(1, word(w));
            kw.setText(2, user);
            kw.setDate(3, date.year(), date.month(), date.day());
            insertKeyword.execute(transaction);
        }
    }

    const std::string endMark = "\u3000";
    for (int i = 0; i < shape.notes; ++i) {
        // Notes 99, 199 and so on get the planted word first; fewer than 100 notes contain none by
        // design, though a random draw can still hit it.
        const int a = i % 100 == 99 ? kNoteWord : pickTitleWord(random);
        int b = pickTitleWord(random);
        // The three words of a title are kept different from each other.
        while (b == a)
            b = pickTitleWord(random);
        int c = pickTitleWord(random);
        while (c == a || c == b)
            c = pickTitleWord(random);
        const std::string title = word(a) + " " + word(b) + " " + word(c) + endMark;
        const std::string memo = filler(random, shape.noteTextBytes) + endMark;
        const QDate date = shape.firstDate.addDays(span * i / std::max(1, shape.notes));
        fb::Message &in = insertNote.input();
        in.setText(0, title);
        in.setBlob(1, fb::writeBlob(transaction, memo.data(), memo.size()));
        in.setText(2, users(pickUser(random)));
        in.setDate(3, date.year(), date.month(), date.day());
        insertNote.execute(transaction);
    }
    // Nothing is kept unless this line is reached: an exception before it makes the Transaction's
    // destructor roll everything back.
    transaction.commit();
    // The time covers attaching, generating the values, inserting and committing.
    return timer.nsecsElapsed() / 1e9;
}
