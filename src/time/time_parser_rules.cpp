/*
 * Holds the grammar as a flat table and links it into the tree the parser walks. The constructor
 * gives each rule one node per right-side symbol, files the first rule for a starting symbol under
 * roots, and threads later ones into that chain through alternative. Table order therefore decides
 * which alternative the parser meets first. The links point into the tree's own rules array, so
 * they hold only while the tree stays in place.
 */
#include "time/time_parser_rules.h"

namespace {

// Unused places in right are 0, which is also DayOfWeekWord, so only length tells where a rule
// ends.
struct RuleText {
    int32_t left;
    std::array<int32_t, TimeRule::kMaxLength> right;
    uint16_t length;
    TimeAction action;
};

// In order of precedence: where rules share a prefix, the one entered first comes first in the
// alternative chain.
const RuleText kRules[TimeRuleTree::kRuleCount] = {
    {MonthYear, {MonthWord, Number4}, 2, nullptr},
    {MonthYear, {MonthWord, Number3}, 2, nullptr},
    {MonthYear, {MonthWord, Number2}, 2, &TimeRPNSemantics::AddNineteenHundred},
    {DayMonthYear, {Number1, MonthYear}, 2, &TimeRPNSemantics::SetDate},
    {DayMonthYear, {Number2, MonthYear}, 2, &TimeRPNSemantics::SetDate},
    {DateSpec, {DayOfWeekWord, Comma, DayMonthYear}, 3, &TimeRPNSemantics::CheckDayOfWeek},
    {DateSpec, {DayMonthYear}, 1, nullptr},
    {HourMinute, {Number2, Colon, Number2}, 3, nullptr},
    {ClockTime, {HourMinute, Colon, Number2}, 3, &TimeRPNSemantics::SetTimeOfDayWithSeconds},
    {ClockTime, {HourMinute}, 1, &TimeRPNSemantics::SetTimeOfDay},
    {TimeText, {DateSpec, ClockTime, Plus, Number4}, 4, &TimeRPNSemantics::SetZoneEast},
    {TimeText, {DateSpec, ClockTime, Minus, Number4}, 4, &TimeRPNSemantics::SetZoneWest},
    {TimeText, {DateSpec, ClockTime, ZoneWord}, 3, &TimeRPNSemantics::SetZoneOffset},
    {TimeText, {DateSpec, ClockTime, LetterZone}, 3, nullptr},
    {TimeText, {DateSpec, ClockTime}, 2, nullptr},
};

}  // namespace

const TimeRuleTree& TimeRuleTree::Instance() {
    static const TimeRuleTree tree;
    return tree;
}

const TimeRuleNode* TimeRuleTree::Root(int32_t symbol) const {
    if (symbol < 0 || symbol >= kRootSymbolCount) return nullptr;
    return roots[static_cast<size_t>(symbol)];
}

TimeRuleTree::TimeRuleTree() {
    for (int r = 0; r < kRuleCount; ++r) {
        const RuleText& text = kRules[r];
        TimeRule& rule = rules[static_cast<size_t>(r)];
        rule.action = text.action;
        rule.length = text.length;
        rule.left = text.left;
        for (int k = 0; k < text.length; ++k) {
            TimeRuleNode& node = rule.nodes[k];
            const bool last = k + 1 == text.length;
            // For HourMinute, made of Number2 Colon Number2, the three nodes expect Colon, Number2
            // and TimeText.
            node.symbol = last ? TimeText : text.right[static_cast<size_t>(k + 1)];
            node.next = last ? nullptr : &rule.nodes[k + 1];
            // The parser reads this at complete nodes only. Those are never shared, so it finds
            // the right rule even after a shared prefix.
            node.rule = &rule;
        }

        const auto first = static_cast<size_t>(text.right[0]);
        if (roots[first] == nullptr) {
            roots[first] = &rule.nodes[0];
            continue;
        }
        // Walk the shared prefix; append the new rule's node where it first differs.
        TimeRuleNode* existing = const_cast<TimeRuleNode*>(roots[first]);
        const TimeRuleNode* fresh = &rule.nodes[0];
        for (;;) {
            // The two zone rules with Plus and Minus agree on ClockTime after DateSpec, so the
            // walk steps to the second node of each; there the symbols differ and Minus becomes
            // the alternative of Plus. Complete nodes are not merged.
            if (existing->symbol == fresh->symbol && existing->next != nullptr &&
                fresh->next != nullptr) {
                existing = const_cast<TimeRuleNode*>(existing->next);
                fresh = fresh->next;
            } else if (existing->alternative != nullptr) {
                existing = const_cast<TimeRuleNode*>(existing->alternative);
            } else {
                // DateSpec ClockTime is entered last for this reason: its complete node ahead of
                // the zone alternatives would end the text before a zone could be read.
                existing->alternative = fresh;
                break;
            }
        }
    }
}
