#include "fs/file_location.h"

#include <vector>

#include "text/transcode.h"

namespace {

bool IsSeparator(uint8_t c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct RootAnalysis {
    bool root = false;
    bool unc = false;
    bool drive = false;
};

RootAnalysis Analyse(ConstByteRange text) {
    RootAnalysis result;
    const size_t n = text.Length();
    if (n == 0) return result;
    const uint8_t* t = text.begin;
    if (n == 1) {
        result.root = IsSeparator(t[0]);
        return result;
    }
    if (IsAsciiLetter(t[0]) && t[1] == ':') {
        result.drive = true;
        result.root = n == 2;
    } else if (t[0] == '\\' && t[1] == '\\') {
        result.unc = true;
        result.root = true;
        for (size_t i = 2; i < n; ++i) {
            if (IsSeparator(t[i])) result.root = false;
        }
    }
    return result;
}

// Index of the last separator of either kind, or -1.
ptrdiff_t LastSeparator(ConstByteRange text) {
    for (const uint8_t* c = text.end; c > text.begin; --c) {
        if (IsSeparator(c[-1])) return c - 1 - text.begin;
    }
    return -1;
}

bool IsIllegalNameByte(uint8_t c) {
    switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            // A zero byte would cut the path short at the Win32 call, so it is refused too.
            return c < 0x20;
    }
}

bool IsDots(ConstByteRange text, size_t count) {
    if (text.Length() != count) return false;
    for (const uint8_t* c = text.begin; c < text.end; ++c) {
        if (*c != '.') return false;
    }
    return true;
}

// Dots and spaces only, with at least one space (".. ", ". .").
bool IsDotsAndSpaces(ConstByteRange text) {
    bool space = false;
    for (const uint8_t* c = text.begin; c < text.end; ++c) {
        if (*c != '.' && *c != ' ') return false;
        space = space || *c == ' ';
    }
    return space;
}

WideString Terminated(WideString&& text) {
    return MakeZeroTerminated(static_cast<WideString&&>(text));
}

bool Contains(ConstWideRange text, const char* pattern) {
    size_t n = 0;
    while (pattern[n] != 0) ++n;
    const size_t length = text.Length();
    for (size_t i = 0; i + n <= length; ++i) {
        size_t k = 0;
        while (k < n && text.begin[i + k] == static_cast<WCHAR>(pattern[k])) ++k;
        if (k == n) return true;
    }
    return false;
}

bool StartsWith(ConstWideRange text, const char* pattern) {
    size_t n = 0;
    while (pattern[n] != 0) ++n;
    if (text.Length() < n) return false;
    return Contains(ConstWideRange(text.begin, text.begin + n), pattern);
}

bool EndsWith(ConstWideRange text, const char* pattern) {
    size_t n = 0;
    while (pattern[n] != 0) ++n;
    if (text.Length() < n) return false;
    return Contains(ConstWideRange(text.end - n, text.end), pattern);
}

bool HasDotComponent(ConstWideRange text) {
    return Contains(text, "\\..\\") || Contains(text, "\\.\\") || EndsWith(text, "\\.") ||
           EndsWith(text, "\\..") || StartsWith(text, ".\\") || StartsWith(text, "..\\");
}

// "X:\..." : a drive path that does not depend on the drive's current directory.
bool IsDriveAbsolute(ConstWideRange text) {
    return text.Length() >= 3 && text.begin[0] < 0x80 &&
           IsAsciiLetter(static_cast<uint8_t>(text.begin[0])) && text.begin[1] == ':' &&
           text.begin[2] == '\\';
}

// The system's full form of a relative path; empty when it cannot be had.
WideString FullPath(const WideString& path) {
    const WideString terminated = MakeZeroTerminated(WideString(path.Range()));
    WideString result;
    DWORD needed = GetFullPathNameW(terminated.Begin(), 0, nullptr, nullptr);
    // The current directory can change between the calls; try again with the new size.
    for (int attempt = 0; attempt < 3 && needed != 0; ++attempt) {
        result.Allocate(needed, needed);
        const DWORD length = GetFullPathNameW(terminated.Begin(), needed, result.Begin(), nullptr);
        if (length != 0 && length < needed) {
            result.SetEnd(result.Begin() + length);
            return result;
        }
        needed = length;
    }
    return WideString();
}

WideString Ascii(const char* text) {
    WideString result;
    size_t n = 0;
    while (text[n] != 0) ++n;
    result.Allocate(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) result.Begin()[i] = static_cast<WCHAR>(text[i]);
    return result;
}

}  // namespace

bool HoldsOnlyNameBytes(ConstByteRange text) {
    for (const uint8_t* c = text.begin; c < text.end; ++c) {
        if (IsIllegalNameByte(*c)) return false;
    }
    return true;
}

FileName::FileName(ConstByteRange name) {
    const size_t n = name.Length();
    if (n == 0 || n > kMaxLength) return;
    if (IsDots(name, 1) || IsDots(name, 2)) throw IllegalFileNameReserved();
    if (!HoldsOnlyNameBytes(name)) throw IllegalFileName();
    text.Assign(name);
}

FileLocation::FileLocation(ConstByteRange range) {
    if (range.Length() >= 2 && IsSeparator(range.end[-1])) --range.end;
    text.Assign(range);
}

bool FileLocation::IsRoot() const {
    if (text.IsEmpty()) throw EmptyFileLocationError(0);
    return Analyse(text.Range()).root;
}

FileLocation FileLocation::Parent() const {
    if (IsRoot()) throw RootHasNoParent(*this, 0);
    const ptrdiff_t last = LastSeparator(text.Range());
    if (last < 0) throw InvalidFileLocation(*this, 0);
    // The system's own separator for a parent that is the root of a rooted text.
    if (last == 0) return FileLocation(CStringRange("\\"));
    return FileLocation(ConstByteRange(text.Begin(), text.Begin() + last));
}

FileName FileLocation::Name() const {
    if (text.IsEmpty()) return FileName();
    const ptrdiff_t last = LastSeparator(text.Range());
    return FileName(ConstByteRange(text.Begin() + last + 1, text.End()));
}

FileLocation FileLocation::Join(ConstByteRange name) const {
    if (text.IsEmpty()) throw EmptyFileLocationError(0);
    while (name.begin < name.end && IsSeparator(name.begin[0])) ++name.begin;
    while (name.begin < name.end && IsSeparator(name.end[-1])) --name.end;
    if (name.IsEmpty()) return *this;
    FileLocation result;
    result.text = text;
    if (!IsSeparator(text.End()[-1])) result.text.Append('\\');
    result.text.Append(name);
    return result;
}

WideString FileLocation::ToWide(uint32_t limit) const {
    if (text.Length() < limit) return Terminated(TranscodeU8ToU16(text.Range()));
    WideString wide = TranscodeU8ToU16(text.Range());
    if (wide.Length() < limit) return Terminated(static_cast<WideString&&>(wide));
    for (WCHAR* c = wide.Begin(); c < wide.End(); ++c) {
        if (*c == '/') *c = '\\';
    }
    // The prefix turns off the system's own handling of "." and "..", so such paths go as they are.
    if (HasDotComponent(wide.Range())) return Terminated(static_cast<WideString&&>(wide));
    RootAnalysis root = Analyse(text.Range());
    if (!root.unc && !IsDriveAbsolute(wide.Range())) {
        // A relative path gets the prefix only in its full form; a path the system cannot
        // resolve goes as it is and fails at the call.
        WideString full = FullPath(wide);
        if (full.IsEmpty()) return Terminated(static_cast<WideString&&>(wide));
        wide = static_cast<WideString&&>(full);
        for (WCHAR* c = wide.Begin(); c < wide.End(); ++c) {
            if (*c == '/') *c = '\\';
        }
        root.unc = wide.Length() >= 2 && wide.Begin()[0] == '\\' && wide.Begin()[1] == '\\';
    }
    const ConstWideRange range = wide.Range();
    if (root.unc) {
        const WideString prefix = Ascii("\\\\?\\UNC");
        return Terminated(Concatenate(prefix.Range(), ConstWideRange(range.begin + 1, range.end)));
    }
    const WideString prefix = Ascii("\\\\?\\");
    return Terminated(Concatenate(prefix.Range(), range));
}

FileLocation JoinRelative(const FileLocation& base, ConstByteRange relative) {
    // A zero byte is refused with the other control bytes: the system would end the name there.
    std::vector<ConstByteRange> components;
    const uint8_t* start = relative.begin;
    for (const uint8_t* c = relative.begin;; ++c) {
        if (c >= relative.end || IsSeparator(*c)) {
            const ConstByteRange component(start, c < relative.end ? c : relative.end);
            if (component.IsEmpty() || IsDots(component, 1)) {
                // nothing: empty and "." components name no level
            } else if (IsDots(component, 2)) {
                if (!components.empty()) components.pop_back();
            } else {
                components.push_back(component);
            }
            if (c >= relative.end) break;
            start = c + 1;
        }
    }
    FileLocation result = base;
    for (const ConstByteRange& component : components) {
        // FileName empties an over-long name; joining nothing would put the entry's data at a
        // different path than the one stored, so such a component is refused.
        if (component.Length() > FileName::kMaxLength) throw IllegalFileName();
        // Windows drops trailing dots and spaces from a segment, so one like ".. " could come out
        // as ".." and climb. Dots alone ("...") are an ordinary name elsewhere and on Windows
        // can at worst name the directory they stand in.
        if (IsDotsAndSpaces(component)) throw IllegalFileName();
        const FileName name(component);
        result = result.Join(name.Range());
    }
    return result;
}
