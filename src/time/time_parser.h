// The time text parser: a shift-reduce engine over the time grammar's rule tree that takes the
// TimeLexer's lexemes as tokens and calls semantic actions as rules are reduced. ParseTimeText
// runs lexer, parser and TimeAutomaton over one text.
#pragma once

#include <optional>

#include "base/byte_range.h"
#include "base/debuggable_exception.h"
#include "time/calendar.h"
#include "time/parse_stack.h"
#include "time/time_lexer.h"
#include "time/time_parser_rules.h"
#include "time/time_parser_semantics.h"

// The text does not follow the grammar.
QZ_DECLARE_EXCEPTION(ParsingFailure, DebuggableException);
// The text parsed but does not name a valid time; never raised by itself.
QZ_DECLARE_EXCEPTION(InvalidTime, DebuggableException);
QZ_DECLARE_EXCEPTION(NoSuchDate, InvalidTime);
QZ_DECLARE_EXCEPTION(NoSuchTimeOfDay, InvalidTime);
QZ_DECLARE_EXCEPTION(WrongDayOfWeek, InvalidTime);
QZ_DECLARE_EXCEPTION(NoTimeZone, InvalidTime);

class TimeParser : public TimeLexemeAcceptor {
public:
    static constexpr size_t kInlineStackEntries = 100;

    // Both must outlive the parser.
    TimeParser(TimeRPNSemantics& semantics, const TimeRuleTree& rules);
    TimeParser(const TimeParser&) = delete;
    TimeParser& operator=(const TimeParser&) = delete;

    // Tokens. Lexeme positions are not used. Every refusal raises ParsingFailure; StackFull and
    // other exceptions of the semantics pass through.
    void ReservedWord(LexerPosition start, LexerPosition position,
                      const TimeParsingAction& action) override;
    void UnlistedWord(LexerPosition start, LexerPosition position, const uint8_t* wordBegin,
                      const uint8_t* wordEnd) override;
    void WordTooLong(LexerPosition start, LexerPosition position) override;
    void OneDigit(uint32_t value) override;
    void TwoDigits(uint32_t value) override;
    void ThreeDigits(uint32_t value) override;
    void FourDigits(uint32_t value) override;
    void OtherLength() override;
    // ",", ":", "+" and "-" are tokens; any other byte is refused.
    void Character(LexerPosition start, LexerPosition end, uint8_t byte) override;
    // Clears the parse and resets the semantics.
    void BeginInput() override;
    // Reduces what is left; refuses an input that is not a complete text.
    void EndInput(LexerPosition position) override;

    // Whether a whole text has been reduced.
    bool IsAccepted() const { return accepted; }
    size_t StackDepth() const { return stack.Size(); }

private:
    void HandIn(int32_t symbol, std::optional<int32_t> value);
    void Align(int32_t symbol);
    bool IsComplete();
    const TimeRuleNode* Successor(int32_t symbol);
    void Reduce();

    TimeRPNSemantics& semantics;
    const TimeRuleTree& rules;
    const TimeRuleNode* pending = nullptr;
    bool accepted = false;
    SegmentedStack<const TimeRuleNode*, kInlineStackEntries> stack;
};

// Reads a time text such as "Sat, 03 Feb 2001 04:05:06 +0000" (and its variants: no weekday, a
// one-digit day, a 2- or 3-digit year, no seconds, a zone word, any letter case, free white
// space). Raises ParsingFailure or StackFull for text that does not parse, then, in this order,
// NoSuchDate, NoSuchTimeOfDay, WrongDayOfWeek, NoTimeZone. Safe on any bytes.
CalendarTime ParseTimeText(ConstByteRange text);
