/*
 * Checks how time text is cut into words, numerals and single characters, and how the reserved
 * words are ordered and found. Lex drives a lexer through Start, Receive and Finish while a
 * RecordingAcceptor turns each callback into a line of its log, so a test can compare a whole call
 * sequence as plain strings. Inner drops the first and last lines for tests that care about only a
 * few lexemes. The table tests call CompareWord and FindReservedWord directly, without a lexer.
 */
#include "time/time_lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace {

// Records every report as one line of text.
class RecordingAcceptor : public TimeLexemeAcceptor {
public:
    // Lines stand in call order, so comparing the vector checks the order and number of the calls
    // as well as their arguments.
    std::vector<std::string> log;

    void ReservedWord(LexerPosition start, LexerPosition position,
                      const TimeParsingAction& action) override {
        // The symbol comes before the value: "word 6 -25200" is symbol 6 with value -25200.
        Add("word " + std::to_string(action.symbol) + " " + std::to_string(action.value) +
            Span(start, position));
    }
    void UnlistedWord(LexerPosition start, LexerPosition position, const uint8_t* wordBegin,
                      const uint8_t* wordEnd) override {
        // The bytes are copied into the line during the call, so the log keeps no pointer to the
        // lexer's word.
        Add("unlisted " + Str({wordBegin, wordEnd}) + Span(start, position));
    }
    void WordTooLong(LexerPosition start, LexerPosition position) override {
        Add("too long" + Span(start, position));
    }
    // Numeral reports carry no span. The method called tells the digit count, which the value
    // alone would lose: 007 gives "3 digits 7".
    void OneDigit(uint32_t v) override { Add("1 digit " + std::to_string(v)); }
    void TwoDigits(uint32_t v) override { Add("2 digits " + std::to_string(v)); }
    void ThreeDigits(uint32_t v) override { Add("3 digits " + std::to_string(v)); }
    void FourDigits(uint32_t v) override { Add("4 digits " + std::to_string(v)); }
    void OtherLength() override { Add("other length"); }
    void Character(LexerPosition start, LexerPosition end, uint8_t byte) override {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        Add(std::string("char ") + hex + Span(start, end));
    }
    void BeginInput() override { Add("begin"); }
    void EndInput(LexerPosition position) override { Add("end " + std::to_string(position)); }

private:
    void Add(std::string line) { log.push_back(std::move(line)); }
    // The second position is exclusive, so a three-letter word at the start of the text reads "
    // @0-3".
    static std::string Span(LexerPosition a, LexerPosition b) {
        return " @" + std::to_string(a) + "-" + std::to_string(b);
    }
};

// Lexes text handed in as the given pieces (cut points into text).
std::vector<std::string> Lex(const std::string& text, const std::vector<size_t>& cuts = {}) {
    RecordingAcceptor acceptor;
    TimeLexer lexer(acceptor);
    lexer.Start();
    const ConstByteRange all = Bytes(text);
    size_t from = 0;
    // Cuts must not decrease or pass the end of the text, because each piece runs from the
    // previous cut to the next. A repeated cut, or one at 0, sends an empty piece.
    for (size_t cut : cuts) {
        lexer.Receive(all.begin + from, all.begin + cut);
        from = cut;
    }
    lexer.Receive(all.begin + from, all.end);
    // A word or numeral that runs to the end of the text is closed here, since until now more
    // bytes could have continued it.
    lexer.Finish();
    return acceptor.log;
}

// The reports between begin and end.
std::vector<std::string> Inner(const std::string& text) {
    std::vector<std::string> log = Lex(text);
    // Needs a log of at least two lines. Empty text gives exactly "begin" and "end 0", which
    // leaves an empty vector.
    return {log.begin() + 1, log.end() - 1};
}

const std::string kCanonical = "Sat, 03 Feb 2001 04:05:06 +0000";

TEST(TimeLexer, CanonicalTextReportSequence) {
    // White space gives no line but still advances the position: the space at 4 and the "03" at 5
    // to 7 lie between the comma at 3 and "Feb" at 8.
    const std::vector<std::string> expected = {
        "begin",         "word 0 6 @0-3",  "char 2c @3-4",   "2 digits 3", "word 1 2 @8-11",
        "4 digits 2001", "2 digits 4",     "char 3a @19-20", "2 digits 5", "char 3a @22-23",
        "2 digits 6",    "char 2b @26-27", "4 digits 0",     "end 31"};
    EXPECT_EQ(Lex(kCanonical), expected);
}

TEST(TimeLexer, Words) {
    struct Case {
        const char* text;
        const char* report;
    };
    // Letter case is ignored, and an unlisted word arrives in lower case. Four letters are already
    // too long, yet the span covers the whole word, as "Sunday" ending at 6 shows. Zone values are
    // seconds: pdt is -7 * 3600 = -25200.
    const Case cases[] = {
        {"sat", "word 0 6 @0-3"},  {"SAT", "word 0 6 @0-3"},      {"sAt", "word 0 6 @0-3"},
        {"jUL", "word 1 7 @0-3"},  {"Sunday", "too long @0-6"},   {"Sund", "too long @0-4"},
        {"j", "unlisted j @0-1"},  {"Xyz", "unlisted xyz @0-3"},  {"ut", "word 6 0 @0-2"},
        {"GMT", "word 6 0 @0-3"},  {"pdt", "word 6 -25200 @0-3"}, {"z", "word 7 0 @0-1"},
        {"A", "word 7 3600 @0-1"}, {"y", "word 7 -43200 @0-1"},
    };
    for (const Case& c : cases) {
        // The expected vector has one element, so an extra report fails the case just as a wrong
        // one does.
        EXPECT_EQ(Inner(c.text), std::vector<std::string>{c.report}) << c.text;
    }
}

TEST(TimeLexer, NumeralsAndCharacters) {
    struct Case {
        // A std::string with an explicit length can hold the NUL byte of the last case, where a C
        // string would end.
        std::string text;
        std::vector<std::string> reports;
    };
    // From five digits on no value is reported, so 99999999999 need not fit in 32 bits. A letter
    // ends a numeral without a separator, as in "12ab". Tab, carriage return, newline and space
    // are skipped, but vertical tab and form feed are reported as characters.
    const Case cases[] = {
        {"7", {"1 digit 7"}},
        {"12", {"2 digits 12"}},
        {"007", {"3 digits 7"}},
        {"0999", {"4 digits 999"}},
        {"12345", {"other length"}},
        {"99999999999", {"other length"}},
        {"2001-", {"4 digits 2001", "char 2d @4-5"}},
        {"+0100", {"char 2b @0-1", "4 digits 100"}},
        {"12ab", {"2 digits 12", "unlisted ab @2-4"}},
        {"\t\r\n 5 \t", {"1 digit 5"}},
        {"\v\f", {"char 0b @0-1", "char 0c @1-2"}},
        {std::string("\0\x80\xff", 3), {"char 00 @0-1", "char 80 @1-2", "char ff @2-3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Inner(c.text), c.reports) << c.text;
    EXPECT_EQ(Lex(""), (std::vector<std::string>{"begin", "end 0"}));
}

// A lexeme cut across Receive calls is reported as if received in one piece.
TEST(TimeLexer, LexemesSplitAcrossReceiveCalls) {
    // Between them the texts hold listed, unlisted and overlong words, short and overlong
    // numerals, skipped white space and single characters.
    const std::string texts[] = {kCanonical, "Saturday,12345\t\x01j 0999", "ab:"};
    for (const std::string& text : texts) {
        const std::vector<std::string> whole = Lex(text);
        // Includes 0 and the text size, so an empty first and an empty last piece are tried too.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(Lex(text, {cut}), whole) << text << " cut at " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t cut = 0; cut <= text.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(Lex(text, everyByte), whole) << text << " byte by byte";
    }
}

TEST(TimeLexer, PositionsCountAcrossStartCalls) {
    RecordingAcceptor acceptor;
    TimeLexer lexer(acceptor);
    const std::string source = "abc";
    const ConstByteRange word = Bytes(source);
    lexer.Start();
    lexer.Receive(word.begin, word.begin + 2);  // "ab" left unfinished
    lexer.Start();                              // forgets it
    lexer.Receive(word.begin, word.end);
    lexer.Finish();
    // The second Start drops the open "ab" without a report and counts from 0 again, so the word
    // is at 0-3 and not at 2-5.
    EXPECT_EQ(acceptor.log,
              (std::vector<std::string>{"begin", "begin", "unlisted abc @0-3", "end 3"}));
}

TEST(TimeReservedWords, TableIsSortedAndComplete) {
    const TimeReservedWord* table = TimeReservedWords();
    // The entry just past the counted ones has a null word, which is what stops the counting loop
    // below.
    EXPECT_EQ(table[kTimeReservedWordCount].word, nullptr);
    size_t count = 0;
    for (const TimeReservedWord* e = table; e->word != nullptr; ++e) ++count;
    EXPECT_EQ(count, 54u);
    for (size_t i = 0; i < kTimeReservedWordCount; ++i) {
        const std::string word = table[i].word;
        EXPECT_TRUE(word.size() >= 1 && word.size() <= 3) << word;
        for (char ch : word) EXPECT_TRUE(ch >= 'a' && ch <= 'z') << word;
        const ConstByteRange bytes = Bytes(word);
        if (i > 0) {
            // Strictly greater rules out duplicates as well as entries out of order.
            EXPECT_GT(CompareWord(bytes.begin, bytes.end, table[i - 1].word), 0) << word;
        }
        EXPECT_EQ(FindReservedWord(table, table + kTimeReservedWordCount, bytes.begin, bytes.end),
                  table + i)
            << word;
    }
}

TEST(TimeReservedWords, CompareWordOrdersPrefixesFirst) {
    struct Case {
        const char* word;
        const char* tableWord;
        int sign;
    };
    // The "\xe0" case needs bytes compared as unsigned: as a signed char it would be negative and
    // sort before "z".
    const Case cases[] = {{"u", "ut", -1}, {"ut", "u", 1},   {"ut", "ut", 0},
                          {"", "a", -1},   {"\xe0", "z", 1}, {"a", "b", -1}};
    for (const Case& c : cases) {
        const std::string word = c.word;
        const ConstByteRange w = Bytes(word);
        const int order = CompareWord(w.begin, w.end, c.tableWord);
        // Reduces the result to -1, 0 or 1, because only the sign of CompareWord is checked here,
        // not its size.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.word << " vs " << c.tableWord;
    }
}

}  // namespace
