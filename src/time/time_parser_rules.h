// The grammar of time text as a rule tree: for every symbol that begins a rule, a chain of nodes
// standing for the points inside the rules that begin with it, rules sharing a prefix sharing its
// nodes. Built once per process, read-only after.
#pragma once

#include <array>
#include <cstdint>

#include "time/time_parser_semantics.h"
#include "time/time_parser_symbols.h"

struct TimeRule;

// The point after some symbols of a rule. Its symbol is the one expected next, TimeText (18)
// when the rule is complete.
struct TimeRuleNode {
    int32_t symbol = TimeText;
    const TimeRuleNode* next = nullptr;         // null: a complete node
    const TimeRuleNode* alternative = nullptr;  // same point of a rule sharing the symbols before
    const TimeRule* rule = nullptr;

    bool IsComplete() const { return next == nullptr; }
};

using TimeAction = void (TimeRPNSemantics::*)();

struct TimeRule {
    static constexpr int kMaxLength = 4;
    TimeAction action = nullptr;  // called when the rule is reduced; may be null
    uint16_t length = 0;          // right-side symbols, 1 to kMaxLength
    int32_t left = TimeText;
    TimeRuleNode nodes[kMaxLength];  // node k-1 stands after the k-th symbol
};

class TimeRuleTree {
public:
    static constexpr int kRuleCount = 15;

    // The process-wide tree, built on first use (thread-safe).
    static const TimeRuleTree& Instance();

    // The first node of the rules beginning with symbol; null when none does or for a symbol
    // outside 0-17.
    const TimeRuleNode* Root(int32_t symbol) const;

    TimeRuleTree(const TimeRuleTree&) = delete;
    TimeRuleTree& operator=(const TimeRuleTree&) = delete;

private:
    TimeRuleTree();

    std::array<TimeRule, kRuleCount> rules{};
    std::array<const TimeRuleNode*, kRootSymbolCount> roots{};
};
