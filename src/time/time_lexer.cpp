/*
 * Chooses a lexeme by the class of its first byte and reports each result to a single acceptor.
 * Words are lowered in case before lookup, to match the lower-case table. Numerals are gathered
 * digit by digit and reported by length, which lets the acceptor tell "05" from "5".
 */
#include "time/time_lexer.h"

#include <limits>

namespace {

// The lexemes and the lexer keep references to these three classes, so they must have static
// lifetime.
constexpr CharacterClass kIgnored{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x20}};
constexpr CharacterClass kDigits{{'0', '9'}};
constexpr CharacterClass kLetters{{'A', 'Z'}, {'a', 'z'}};

}  // namespace

void TimeNumeralLexeme::StartAt(LexerPosition) {
    value = 0;
    digitCount = 0;
}

void TimeNumeralLexeme::Consume(LexerPosition, LexerPosition, ConstByteRange& input) {
    while (input.begin < input.end) {
        const uint8_t byte = *input.begin;
        if (!kDigits.Contains(byte)) {
            // Reported only when another byte follows; digits that reach the end of the input
            // wait, so "20" and then "01" still give FourDigits(2001).
            Report();
            return;
        }
        ++input.begin;
        // The count saturates; value and count then stay as they are.
        if (digitCount == std::numeric_limits<uint32_t>::max()) continue;
        ++digitCount;
        value = value * 10u + static_cast<uint32_t>(byte - '0');
    }
}

void TimeNumeralLexeme::FinishAt(LexerPosition, LexerPosition) {
    Report();
}

void TimeNumeralLexeme::Report() {
    switch (digitCount) {
        case 1:
            acceptor.OneDigit(value);
            break;
        case 2:
            acceptor.TwoDigits(value);
            break;
        case 3:
            acceptor.ThreeDigits(value);
            break;
        case 4:
            acceptor.FourDigits(value);
            break;
        default:
            // The value is not passed on, so one that wrapped never reaches the acceptor.
            acceptor.OtherLength();
            break;
    }
}

TimeLexer::TimeLexer(TimeLexemeAcceptor& acceptor)
    : Lexer(acceptor),
      wordLexeme(kLetters, ByteRange{wordBuffer.data(), wordBuffer.data() + wordBuffer.size()},
                 &Ascii::CaseLoweringFilter::Instance(), acceptor, TimeReservedWords(),
                 TimeReservedWords() + kTimeReservedWordCount),
      numeralLexeme(acceptor),
      ignoredLexeme(kIgnored),
      characterLexeme(acceptor),
      ignoredClass(kIgnored),
      digitClass(kDigits),
      wordClass(kLetters) {}

Lexeme& TimeLexer::LexemeFor(uint8_t byte) {
    // The classes share no byte, so the order of the tests is free. Each lexeme was built with the
    // class tested here and so takes the byte it is started at, as Lexer requires.
    if (ignoredClass.Contains(byte)) return ignoredLexeme;
    if (wordClass.Contains(byte)) return wordLexeme;
    if (digitClass.Contains(byte)) return numeralLexeme;
    return characterLexeme;
}
