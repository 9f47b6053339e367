/*
 * Turns lexer callbacks into grammar symbols and parses them bottom-up over the rule tree. HandIn
 * first reduces whatever the new symbol shows to be finished, then pushes the node after that
 * symbol and reduces again while the top is complete. Reduce runs the rule's action and feeds its
 * left symbol back in the same manner, until TimeText leaves an empty stack and sets accepted.
 * EndInput makes the reductions that no further token would trigger, and ParseTimeText then checks
 * what the automaton collected.
 */
#include "time/time_parser.h"

TimeParser::TimeParser(TimeRPNSemantics& semantics, const TimeRuleTree& rules)
    : semantics(semantics), rules(rules) {}

void TimeParser::ReservedWord(LexerPosition, LexerPosition, const TimeParsingAction& action) {
    HandIn(action.symbol, action.value);
}

void TimeParser::UnlistedWord(LexerPosition, LexerPosition, const uint8_t*, const uint8_t*) {
    throw ParsingFailure();
}

void TimeParser::WordTooLong(LexerPosition, LexerPosition) {
    throw ParsingFailure();
}

// The digit count picks the symbol and so the places a numeral fits: a day may be Number1 or
// Number2, an hour only Number2, so "4:05" is refused at its colon.
void TimeParser::OneDigit(uint32_t value) {
    HandIn(Number1, static_cast<int32_t>(value));
}
void TimeParser::TwoDigits(uint32_t value) {
    HandIn(Number2, static_cast<int32_t>(value));
}
void TimeParser::ThreeDigits(uint32_t value) {
    HandIn(Number3, static_cast<int32_t>(value));
}
void TimeParser::FourDigits(uint32_t value) {
    HandIn(Number4, static_cast<int32_t>(value));
}
void TimeParser::OtherLength() {
    throw ParsingFailure();
}

void TimeParser::Character(LexerPosition, LexerPosition, uint8_t byte) {
    switch (byte) {
        case ',':
            HandIn(Comma, std::nullopt);
            break;
        case ':':
            HandIn(Colon, std::nullopt);
            break;
        case '+':
            HandIn(Plus, std::nullopt);
            break;
        case '-':
            HandIn(Minus, std::nullopt);
            break;
        default:
            throw ParsingFailure();
    }
}

void TimeParser::BeginInput() {
    stack.Clear();
    pending = nullptr;
    accepted = false;
    semantics.Reset();
}

// After a final "04:05" the top still waits for a colon. Aligning to TimeText finds the one-symbol
// ClockTime rule complete, and the next round does the same for DateSpec ClockTime.
void TimeParser::EndInput(LexerPosition) {
    if (accepted) return;
    Align(TimeText);
    while (!accepted) {
        if (!IsComplete()) throw ParsingFailure();
        Reduce();
        Align(TimeText);
    }
}

// In "04:05 EST" the zone word shows that no seconds follow, so SetTimeOfDay runs first and reads
// 4 and 5; with -18000 already pushed, that would be taken for the minute.
void TimeParser::HandIn(int32_t symbol, std::optional<int32_t> value) {
    Align(symbol);
    while (IsComplete()) {
        Reduce();
        Align(symbol);
    }
    if (accepted) throw ParsingFailure();  // a token after a complete text
    pending = Successor(symbol);
    if (pending == nullptr) throw ParsingFailure();
    // After the reductions above, so their actions never see the new value.
    if (value) semantics.PushValue(*value);
    stack.Push(pending);
    pending = nullptr;
    while (IsComplete()) Reduce();
}

// Moves the top entry along its alternatives to the first that is complete or expects symbol.
void TimeParser::Align(int32_t symbol) {
    if (stack.IsEmpty()) return;
    // With no match the top stays as it is, since symbol may begin a nested rule.
    for (const TimeRuleNode* node = stack.Top(); node != nullptr; node = node->alternative) {
        if (node->IsComplete() || node->symbol == symbol) {
            stack.Top() = node;
            return;
        }
    }
}

bool TimeParser::IsComplete() {
    return !stack.IsEmpty() && stack.Top()->IsComplete();
}

// A symbol the top does not expect starts a nested rule. Whether that rule fits here shows only
// when Reduce brings back its left symbol.
const TimeRuleNode* TimeParser::Successor(int32_t symbol) {
    if (!stack.IsEmpty() && stack.Top()->symbol == symbol) return stack.Top()->next;
    return rules.Root(symbol);
}

void TimeParser::Reduce() {
    const TimeRule& rule = *stack.Top()->rule;
    // Each entry stands for one symbol of a partly matched rule, so the rule's entries are there.
    if (stack.Size() < rule.length) throw ParsingFailure();
    stack.Pop(rule.length);
    if (rule.action != nullptr) (semantics.*rule.action)();
    if (rule.left == TimeText) {
        // "Sat 03 Feb 2001 04:05 GMT", without the comma, ends here: the weekday's entry still
        // lies below the finished text.
        if (!stack.IsEmpty()) throw ParsingFailure();  // the text ended inside an outer rule
        accepted = true;
        return;
    }
    Align(rule.left);
    const TimeRuleNode* next = Successor(rule.left);
    if (next == nullptr) throw ParsingFailure();
    stack.Push(next);
}

CalendarTime ParseTimeText(ConstByteRange text) {
    TimeAutomaton automaton;
    {
        TimeParser parser(automaton, TimeRuleTree::Instance());
        TimeLexer lexer(parser);
        lexer.Start();
        lexer.Receive(text.begin, text.end);
        lexer.Finish();
    }
    // The date comes first, so an impossible date is reported as such even when its weekday does
    // not match either.
    if (!IsValidDate(automaton.GetDate())) throw NoSuchDate();
    if (!IsValidTimeOfDay(automaton.GetTimeOfDay())) throw NoSuchTimeOfDay();
    if (!automaton.DayOfWeekMatches()) throw WrongDayOfWeek();
    if (!automaton.IsZoneSet()) throw NoTimeZone();
    return CalendarTime{automaton.GetDate(), automaton.GetTimeOfDay(), automaton.GetZone()};
}
