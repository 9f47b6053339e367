#include "text/format_text.h"

#include <algorithm>
#include <memory>

namespace {

struct Binding {
    ConstByteRange name;
    ConstByteRange value;
};

// Bytewise as unsigned bytes; a range that is a prefix of another orders first.
int CompareBytes(ConstByteRange a, ConstByteRange b) {
    const size_t n = std::min(a.Length(), b.Length());
    for (size_t i = 0; i < n; ++i) {
        if (a.begin[i] != b.begin[i]) return a.begin[i] < b.begin[i] ? -1 : 1;
    }
    if (a.Length() == b.Length()) return 0;
    return a.Length() < b.Length() ? -1 : 1;
}

ConstByteRange Literal(const char* text) {
    return CStringRange(text);
}

// Sorted by name, so that a lookup can halve.
const Binding* SpecialVariables() {
    static const Binding table[] = {
        {Literal("_cbrace"), Literal("}")},  {Literal("_cr"), Literal("\r")},
        {Literal("_crlf"), Literal("\r\n")}, {Literal("_lf"), Literal("\n")},
        {Literal("_obrace"), Literal("{")},  {Literal("_tab"), Literal("\t")},
    };
    return table;
}
constexpr size_t kSpecialCount = 6;

// The first entry of a name-sorted table whose name equals name, or null.
const Binding* FindByName(const Binding* table, size_t count, ConstByteRange name) {
    const Binding* found = std::lower_bound(
        table, table + count, name,
        [](const Binding& entry, ConstByteRange key) { return CompareBytes(entry.name, key) < 0; });
    if (found == table + count || CompareBytes(found->name, name) != 0) return nullptr;
    return found;
}

bool IsNameByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One token of a template: a literal run, or a reference whose name lies between the braces.
struct Token {
    bool isReference = false;
    ConstByteRange text;  // the literal, or the reference's name
};

// Reads the token at pos and advances pos past it. The name of a reference runs to the first
// "}" and may itself contain "{".
Token NextToken(ConstByteRange templ, const uint8_t*& pos) {
    Token token;
    if (*pos != '{') {
        const uint8_t* end = std::find(pos, templ.end, '{');
        token.text = {pos, end};
        pos = end;
        return token;
    }
    const uint8_t* close = std::find(pos + 1, templ.end, '}');
    if (close == templ.end) throw BadFormatStringError();
    token.isReference = true;
    token.text = {pos + 1, close};
    pos = close + 1;
    return token;
}

// Checks a reference's name; returns the special variable it names, or null for an ordinary name.
const Binding* CheckName(ConstByteRange name) {
    if (name.IsEmpty()) throw ImproperFormatVariableName();
    if (name.begin[0] == '_') {
        const Binding* special = FindByName(SpecialVariables(), kSpecialCount, name);
        if (special == nullptr) throw UndefinedFormatVariable();
        return special;
    }
    for (const uint8_t* c = name.begin + 1; c < name.end; ++c) {
        if (!IsNameByte(*c)) throw ImproperFormatVariableName();
    }
    return nullptr;
}

}  // namespace

ByteString FormatText(ConstByteRange templ, std::initializer_list<ConstByteRange> values) {
    // The table has one entry per value; the system never passes more than a handful.
    constexpr size_t kInlineBindings = 8;
    Binding inlineTable[kInlineBindings];
    std::unique_ptr<Binding[]> heapTable;
    Binding* table = inlineTable;
    if (values.size() > kInlineBindings) {
        heapTable.reset(new Binding[values.size()]);
        table = heapTable.get();
    }

    size_t bound = 0;
    const ConstByteRange* nextValue = values.begin();
    for (const uint8_t* pos = templ.begin; pos < templ.end;) {
        const Token token = NextToken(templ, pos);
        if (!token.isReference || CheckName(token.text) != nullptr) continue;
        if (bound == values.size()) throw TooManyFormatArguments();
        table[bound++] = {token.text, *nextValue++};
    }
    if (bound < values.size()) throw TooFewFormatArguments();
    std::sort(table, table + bound, [](const Binding& a, const Binding& b) {
        const int byName = CompareBytes(a.name, b.name);
        return byName != 0 ? byName < 0 : CompareBytes(a.value, b.value) < 0;
    });

    ByteString result;
    for (const uint8_t* pos = templ.begin; pos < templ.end;) {
        const Token token = NextToken(templ, pos);
        if (!token.isReference) {
            result.Append(token.text);
        } else if (token.text.begin[0] == '_') {
            result.Append(FindByName(SpecialVariables(), kSpecialCount, token.text)->value);
        } else {
            result.Append(FindByName(table, bound, token.text)->value);
        }
    }
    return result;
}
