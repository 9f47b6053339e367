// FileLocation: a path value holding UTF-8 text exactly as given, with backslash and forward slash
// both accepted as separators. It becomes the UTF-16 string of a Win32 call only at ToWide, where
// long paths gain the "\\?\" prefix. FileName is one validated name component.
#pragma once

#include <cstdint>

#include "base/debuggable_exception.h"
#include "fs/file_errors.h"
#include "text/byte_string.h"
#include "text/wide_string.h"

// A name holding a control byte or one of  " * / : < > ? \ |  (or, in JoinRelative, a component
// too long to be a name or made of dots and spaces only).
QZ_DECLARE_EXCEPTION(IllegalFileName, DebuggableException);
// The name "." or "..".
QZ_DECLARE_EXCEPTION(IllegalFileNameReserved, DebuggableException);

// One component of a path: empty, or 1 to 256 bytes of legal name bytes other than "." and "..".
class FileName {
public:
    static constexpr uint32_t kMaxLength = 256;

    FileName() = default;
    // An empty or over-long text gives the empty name, without error. Throws
    // IllegalFileNameReserved for "." and "..", IllegalFileName for a byte below 0x20 or one of
    // the reserved characters. Bytes from 0x80 up (UTF-8 sequences) are legal.
    explicit FileName(ConstByteRange text);

    ByteString Text() const { return text; }
    ConstByteRange Range() const { return text.Range(); }
    bool IsEmpty() const { return text.IsEmpty(); }

private:
    ByteString text;
};

// True when text can name a file on Windows as it is: no control byte and none of
// " * / : < > ? \ |. Says nothing about length, "." or "..".
bool HoldsOnlyNameBytes(ConstByteRange text);

class FileLocation {
public:
    FileLocation() = default;
    // Copies the text; one trailing separator is dropped from a text of two bytes or more
    // ("C:\" becomes "C:", "dir//" becomes "dir/", "\" stays). Nothing is validated.
    explicit FileLocation(ConstByteRange text);
    explicit FileLocation(const ByteString& text) : FileLocation(text.Range()) {}

    ByteString Text() const { return text; }
    ConstByteRange Range() const { return text.Range(); }
    bool IsEmpty() const { return text.IsEmpty(); }

    // True for "\", "/", a drive "C:" and a server "\\server". Throws EmptyFileLocationError.
    bool IsRoot() const;
    // The location without its last component ("C:\dir" for "C:\dir\file", "\" for "/foo").
    // Throws EmptyFileLocationError, RootHasNoParent for a root, and InvalidFileLocation for a
    // text without separator ("foo", "C:foo").
    FileLocation Parent() const;
    // The last component; empty for an empty location or one ending in its root separator.
    // Throws as FileName's constructor does ("C:" has the illegal name "C:").
    FileName Name() const;
    // This location with name appended after a backslash; separators around name are dropped,
    // and a name of separators only leaves the location as it is. Throws EmptyFileLocationError.
    FileLocation Join(ConstByteRange name) const;
    // The zero-terminated UTF-16 text for a Win32 call. A path of `limit` units or more gets its
    // slashes turned into backslashes and, unless it holds "." or ".." components, the "\\?\"
    // (or "\\?\UNC\") prefix; any other than a drive path from its root or a UNC path is made
    // full first (GetFullPathNameW), as the prefix needs, and goes as it is where that fails.
    // Raises WindowsCharacterSetResult for invalid UTF-8.
    WideString ToWide(uint32_t limit) const;

private:
    ByteString text;
};

// base joined with the components of an archive entry's relative name, which can never reach
// outside base: the name is split at both separators; empty and "." components are dropped and
// ".." removes the component before it (at the front, just itself). Throws IllegalFileName for a
// component with an illegal byte (a zero byte included), longer than a name may be, or made of
// dots and spaces only ("...", ".. "), and EmptyFileLocationError for an empty base once there
// is a component.
FileLocation JoinRelative(const FileLocation& base, ConstByteRange relative);
