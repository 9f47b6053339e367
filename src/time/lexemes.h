// Lexemes: the pieces a Lexer cuts its input into, and the acceptor interfaces through which each
// finished lexeme is reported. A position is the offset of a byte from the start of the input;
// start is where a lexeme began.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "base/byte_range.h"
#include "base/data_filter.h"

using LexerPosition = uint32_t;

// Told when the input begins and when it ends.
class EndLexemeAcceptor {
public:
    virtual ~EndLexemeAcceptor() = default;
    virtual void BeginInput() {}
    // Called once with the total number of bytes received.
    virtual void EndInput(LexerPosition position) = 0;
};

class CharacterLexemeAcceptor {
public:
    virtual ~CharacterLexemeAcceptor() = default;
    // One byte at [start, end).
    virtual void Character(LexerPosition start, LexerPosition end, uint8_t byte) = 0;
};

// Receives words between the word lexeme and their lookup.
class WordLexemeAcceptor {
public:
    virtual ~WordLexemeAcceptor() = default;
    // The word's bytes are valid only during the call.
    virtual void Word(LexerPosition start, LexerPosition position, const uint8_t* wordBegin,
                      const uint8_t* wordEnd) = 0;
    // The word filled the whole buffer.
    virtual void WordTooLong(LexerPosition start, LexerPosition position) = 0;
};

template <typename Action>
class ReservedWordAcceptor {
public:
    virtual ~ReservedWordAcceptor() = default;
    virtual void ReservedWord(LexerPosition start, LexerPosition position,
                              const Action& action) = 0;
    virtual void UnlistedWord(LexerPosition start, LexerPosition position, const uint8_t* wordBegin,
                              const uint8_t* wordEnd) = 0;
    virtual void WordTooLong(LexerPosition start, LexerPosition position) = 0;
};

// A set of byte values.
class CharacterClass {
public:
    // The union of the inclusive ranges [first, last].
    struct Span {
        uint8_t first;
        uint8_t last;
    };
    constexpr CharacterClass(std::initializer_list<Span> spans) : members{} {
        for (const Span& span : spans) {
            for (unsigned b = span.first; b <= span.last; ++b) members[b] = true;
        }
    }
    constexpr bool Contains(uint8_t byte) const { return members[byte]; }

private:
    std::array<bool, 256> members;
};

class Lexeme {
public:
    virtual ~Lexeme() = default;
    virtual void StartAt(LexerPosition /*position*/) {}
    // Takes bytes from the front of input (moving its begin past each one) and stops at the
    // first byte it refuses. position is the position of input's first byte.
    virtual void Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) = 0;
    // The input ended with this lexeme current; position is the end of the input.
    virtual void FinishAt(LexerPosition start, LexerPosition position) = 0;
};

// White space: taken, never reported.
class IgnoredTextLexeme : public Lexeme {
public:
    explicit IgnoredTextLexeme(const CharacterClass& ignored) : ignored(ignored) {}
    void Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) override;
    void FinishAt(LexerPosition, LexerPosition) override {}

private:
    const CharacterClass& ignored;
};

// Exactly one byte, reported as soon as it is taken.
class CharacterLexeme : public Lexeme {
public:
    explicit CharacterLexeme(CharacterLexemeAcceptor& acceptor) : acceptor(acceptor) {}
    void Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) override;
    void FinishAt(LexerPosition, LexerPosition) override {}

private:
    CharacterLexemeAcceptor& acceptor;
};

// A run of word-class bytes, copied through an optional filter into a caller's buffer. A word
// that fills the whole buffer is reported as too long, so the longest word reported has one byte
// less than the buffer; letters beyond the buffer are taken and dropped.
class WordLexeme : public Lexeme {
public:
    // Without a filter the letters are copied unchanged. The buffer must outlive the lexeme.
    WordLexeme(const CharacterClass& wordClass, ByteRange buffer, WordLexemeAcceptor* acceptor,
               DataFilter* filter);
    void StartAt(LexerPosition position) override;
    void Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) override;
    void FinishAt(LexerPosition start, LexerPosition position) override;

protected:
    void SetAcceptor(WordLexemeAcceptor& wordAcceptor) { acceptor = &wordAcceptor; }

private:
    void Report(LexerPosition start, LexerPosition position);

    const CharacterClass& wordClass;
    uint8_t* write;
    uint8_t* bufferEnd;
    uint8_t* bufferStart;
    WordLexemeAcceptor* acceptor;
    DataFilter* filter;
};

template <typename Action>
struct ReservedWordEntry {
    const char* word;  // lower case; null only in a table's terminating entry
    Action action;
};

// Compares a word with a table word byte by byte as unsigned values; a prefix sorts first.
// Returns <0, 0 or >0 as the word sorts before, equal to or after the table word.
int CompareWord(const uint8_t* wordBegin, const uint8_t* wordEnd, const char* tableWord);

// Finds the entry of [begin, end) (sorted by CompareWord) whose word equals the bytes; null when
// none does.
template <typename Action>
const ReservedWordEntry<Action>* FindReservedWord(const ReservedWordEntry<Action>* begin,
                                                  const ReservedWordEntry<Action>* end,
                                                  const uint8_t* wordBegin,
                                                  const uint8_t* wordEnd) {
    while (begin < end) {
        const ReservedWordEntry<Action>* middle = begin + (end - begin) / 2;
        const int order = CompareWord(wordBegin, wordEnd, middle->word);
        if (order == 0) return middle;
        if (order < 0) {
            end = middle;
        } else {
            begin = middle + 1;
        }
    }
    return nullptr;
}

// A word looked up in a table of reserved words; the word lexeme is its own word acceptor.
template <typename Action>
class ReservedWordLexeme : public WordLexeme, public WordLexemeAcceptor {
public:
    // [tableBegin, tableEnd) is sorted and excludes the terminating entry.
    ReservedWordLexeme(const CharacterClass& wordClass, ByteRange buffer, DataFilter* filter,
                       ReservedWordAcceptor<Action>& target,
                       const ReservedWordEntry<Action>* tableBegin,
                       const ReservedWordEntry<Action>* tableEnd)
        : WordLexeme(wordClass, buffer, nullptr, filter),
          target(target),
          tableBegin(tableBegin),
          tableEnd(tableEnd) {
        SetAcceptor(*this);
    }

    void Word(LexerPosition start, LexerPosition position, const uint8_t* wordBegin,
              const uint8_t* wordEnd) override {
        const ReservedWordEntry<Action>* entry =
            FindReservedWord(tableBegin, tableEnd, wordBegin, wordEnd);
        if (entry != nullptr) {
            target.ReservedWord(start, position, entry->action);
        } else {
            target.UnlistedWord(start, position, wordBegin, wordEnd);
        }
    }
    void WordTooLong(LexerPosition start, LexerPosition position) override {
        target.WordTooLong(start, position);
    }

private:
    ReservedWordAcceptor<Action>& target;
    const ReservedWordEntry<Action>* tableBegin;
    const ReservedWordEntry<Action>* tableEnd;
};
