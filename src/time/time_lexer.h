// TimeLexer: cuts time text into white space (skipped), reserved words (looked up in any letter
// case), decimal numerals (reported by digit count) and single characters, and reports them to
// one TimeLexemeAcceptor.
#pragma once

#include <array>
#include <cstdint>

#include "time/lexer.h"
#include "time/time_reserved_words.h"

class TimeNumeralLexemeAcceptor {
public:
    virtual ~TimeNumeralLexemeAcceptor() = default;
    // Leading zeros count as digits: "0999" is FourDigits(999).
    virtual void OneDigit(uint32_t value) = 0;
    virtual void TwoDigits(uint32_t value) = 0;
    virtual void ThreeDigits(uint32_t value) = 0;
    virtual void FourDigits(uint32_t value) = 0;
    // Five digits or more.
    virtual void OtherLength() = 0;
};

// Everything the time lexer reports to, in one object.
class TimeLexemeAcceptor : public ReservedWordAcceptor<TimeParsingAction>,
                           public TimeNumeralLexemeAcceptor,
                           public CharacterLexemeAcceptor,
                           public EndLexemeAcceptor {};

// A run of decimal digits. The value wraps at 32 bits.
class TimeNumeralLexeme : public Lexeme {
public:
    explicit TimeNumeralLexeme(TimeNumeralLexemeAcceptor& acceptor) : acceptor(acceptor) {}
    void StartAt(LexerPosition position) override;
    void Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) override;
    void FinishAt(LexerPosition start, LexerPosition position) override;

private:
    void Report();

    TimeNumeralLexemeAcceptor& acceptor;
    uint32_t value = 0;
    uint32_t digitCount = 0;
};

class TimeLexer : public Lexer {
public:
    // The acceptor must outlive the lexer.
    explicit TimeLexer(TimeLexemeAcceptor& acceptor);
    ~TimeLexer() override = default;

protected:
    Lexeme& LexemeFor(uint8_t byte) override;

private:
    // One byte more than the longest reserved word, so a 4-letter word is too long.
    std::array<uint8_t, 4> wordBuffer{};
    ReservedWordLexeme<TimeParsingAction> wordLexeme;
    TimeNumeralLexeme numeralLexeme;
    IgnoredTextLexeme ignoredLexeme;
    CharacterLexeme characterLexeme;
    const CharacterClass& ignoredClass;
    const CharacterClass& digitClass;
    const CharacterClass& wordClass;
};
