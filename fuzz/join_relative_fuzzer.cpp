// Joins each input, as an archive entry's name, onto one of a few bases and checks that the result
// stays under the base: the base's text, then only legal names, each after one backslash. The same
// bytes also go through FileName and the parts of FileLocation that take a path apart.
#include <cstddef>
#include <cstdint>

#include "fs/file_errors.h"
#include "fs/file_location.h"
#include "fuzz_support.h"
#include "text/byte_string.h"
#include "text/character_set_result.h"

namespace {

const char* const kBases[] = {"C:\\out",           "C:",    "\\", "/", "out", "out/",
                              "\\\\server\\share", "a/b\\c"};

// Dots and spaces with at least one space: Windows would trim it to dots. Dots alone are a name.
bool IsDotsAndSpaces(ConstByteRange text) {
    bool space = false;
    for (const uint8_t* c = text.begin; c < text.end; ++c) {
        if (*c != '.' && *c != ' ') return false;
        space = space || *c == ' ';
    }
    return space;
}

void CheckJoin(const FileLocation& base, ConstByteRange relative) {
    FileLocation joined;
    try {
        joined = JoinRelative(base, relative);
    } catch (const IllegalFileName&) {
        return;
    } catch (const std::exception& failure) {
        // "." and ".." are dropped before any name is built, so IllegalFileNameReserved is a fault.
        Unexpected(failure);
    }
    const ConstByteRange baseText = base.Range();
    const ConstByteRange text = joined.Range();
    if (text.Length() < baseText.Length() ||
        !EqualBytes(ConstByteRange(text.begin, text.begin + baseText.Length()), baseText)) {
        Fault("result does not start with the base");
    }
    const uint8_t* p = text.begin + baseText.Length();
    const bool baseEndsInSeparator = baseText.end[-1] == '\\' || baseText.end[-1] == '/';
    bool first = true;
    while (p < text.end) {
        if (!(first && baseEndsInSeparator)) {
            if (*p != '\\') Fault("a component does not follow a backslash");
            ++p;
        }
        first = false;
        const uint8_t* end = p;
        while (end < text.end && *end != '\\') ++end;
        const ConstByteRange component(p, end);
        if (component.IsEmpty() || component.Length() > FileName::kMaxLength) {
            Fault("empty or over-long component");
        }
        if (IsDotsAndSpaces(component)) Fault("component that Windows would trim to dots");
        try {
            if (!EqualBytes(FileName(component).Range(), component))
                Fault("component is not a name");
        } catch (const std::exception&) {
            Fault("component is not a legal name");
        }
        p = end;
    }
}

void CheckFileName(ConstByteRange text) {
    try {
        const FileName name(text);
        const bool keeps = text.Length() >= 1 && text.Length() <= FileName::kMaxLength;
        if (keeps ? !EqualBytes(name.Range(), text) : !name.IsEmpty())
            Fault("name holds other bytes");
    } catch (const IllegalFileName&) {
    } catch (const IllegalFileNameReserved&) {
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
}

void CheckLocation(ConstByteRange text) {
    const FileLocation location(text);
    try {
        location.Name();
    } catch (const IllegalFileName&) {
    } catch (const IllegalFileNameReserved&) {
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    try {
        location.Parent();
    } catch (const FileIOError&) {
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
    try {
        location.ToWide(259);
    } catch (const ICUResult&) {
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ConstByteRange rest(data + 1, data + size);
    const FileLocation base(CStringRange(kBases[data[0] % std::size(kBases)]));
    CheckJoin(base, rest);
    CheckFileName(rest);
    CheckLocation(rest);
    return 0;
}
