#include "fs/file_errors.h"

#include <typeinfo>

#include "errors/raising_conversion.h"
#include "errors/windows_error_text.h"
#include "fs/file_location.h"
#include "text/display_escape.h"
#include "text/format_text.h"

FileIOError::FileIOError(uint32_t code) : detail(std::make_unique<Detail>()) {
    detail->code = code;
}

FileIOError::FileIOError(const FileLocation& location, uint32_t code)
    : detail(std::make_unique<Detail>()) {
    detail->code = code;
    detail->locationText = location.Text();
}

FileIOError::FileIOError(const FileLocation& location, uint32_t code, const char* description)
    : detail(std::make_unique<Detail>()) {
    detail->code = code;
    detail->description = description;
    detail->locationText = location.Text();
}

FileChangedError::FileChangedError(const FileLocation& location)
    : FileIOError(location, 0, "changed while it was read") {}

FileIOError::FileIOError(const FileIOError& other)
    : DebuggableException(other), detail(std::make_unique<Detail>()) {
    detail->code = other.detail->code;
    detail->description = other.detail->description;
    detail->locationText = other.detail->locationText;
}

FileIOError& FileIOError::operator=(const FileIOError& other) {
    if (this != &other) {
        auto fresh = std::make_unique<Detail>();
        fresh->code = other.detail->code;
        fresh->description = other.detail->description;
        fresh->locationText = other.detail->locationText;
        DebuggableException::operator=(other);
        detail = std::move(fresh);
    }
    return *this;
}

FileIOError::~FileIOError() = default;

void FileIOError::Compose() const {
    const ByteString typeName = AnsiToUtf8(CStringRange(TypeName(typeid(*this))));
    ByteString message = FormatText(CStringRange("File error \"{e}\""), {typeName.Range()});
    if (!detail->locationText.IsEmpty()) {
        ByteString shown = detail->locationText;
        if (kMessagePathsUseSlash) {
            for (uint8_t* p = shown.Begin(); p != shown.End(); ++p) {
                if (*p == '\\') *p = '/';
            }
        }
        // Control bytes escaped; a backslash here is always a separator, so it stays one.
        shown = EscapeForDisplay(shown.Range(), false);
        message = FormatText(CStringRange("{s} on \"{p}\""), {message.Range(), shown.Range()});
    }
    if (detail->description != nullptr) {
        message = FormatText(CStringRange("{s} : \"{e}\""),
                             {message.Range(), CStringRange(detail->description)});
    } else if (detail->code != 0) {
        const ByteString description = WindowsErrorDescription(detail->code);
        message = FormatText(CStringRange("{s} : \"{e}\""), {message.Range(), description.Range()});
    }
    std::string ansi = Utf8ToAnsiStd(message.Range());
    detail->messageCache = static_cast<ByteString&&>(message);
    detail->whatCache = std::move(ansi);
}

const char* FileIOError::what() const noexcept {
    try {
        Compose();
        return detail->whatCache.c_str();
    } catch (...) {
        return DebuggableException::what();
    }
}

ConstByteRange FileIOError::Message() const noexcept {
    try {
        Compose();
        return detail->messageCache.Range();
    } catch (...) {
        return DebuggableException::Message();
    }
}

namespace {

// What a table does with a code.
enum class Outcome {
    Return,
    IO,
    EndOfFile,
    NotFound,
    DirectoryNotFound,
    Permission,
    Found,
    Seek,
    Lock,
    DiskFull,
};

constexpr size_t kTableCount = 5;

// Rows of the tables: the codes with a meaning of their own, and the groups.
enum Row {
    // The values index the rows of kTables, so a new row must be inserted at the same place in
    // both.
    kNone,
    kEndOfFile,
    kNotFoundGroup,
    kNoDirectoryGroup,
    kPermissionGroup,
    kExistsGroup,
    kSharing,
    kSeekGroup,
    kLockGroup,
    kDiskFullGroup,
    kOther,
    kRowCount,
};

// Code lists end at the first 0, which belongs to no group.
struct CodeGroup {
    Row row;
    // The longest list has 20 codes, which leaves one element for the closing 0. Shorter lists are
    // filled up with zeros. Without a 0 the loop in RowOf() would run past the array.
    uint32_t codes[21];
};

// The codes that share a row of the tables; every other code but 0 and 38 is kOther.
const CodeGroup kGroups[] = {
    {kNotFoundGroup, {2, 6, 18, 107}},
    {kNoDirectoryGroup,
     {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
    {kPermissionGroup, {5, 12, 19, 29, 54, 58, 64, 65, 71, 82, 86, 170, 999}},
    {kExistsGroup, {80, 183}},
    {kSharing, {32}},
    {kSeekGroup, {24, 25, 27, 30, 131, 132}},
    {kLockGroup, {33, 108, 167}},
    {kDiskFullGroup, {39, 112}},
};

// Codes 0 and 38 are settled before the search. Code 112 is found in the last group and gives
// kDiskFullGroup; 1000 is in no group and gives kOther.
Row RowOf(uint32_t code) {
    if (code == 0) return kNone;
    if (code == 38) return kEndOfFile;
    for (const CodeGroup& group : kGroups) {
        for (const uint32_t* member = group.codes; *member != 0; ++member) {
            if (*member == code) return group.row;
        }
    }
    return kOther;
}

using O = Outcome;
// Columns: path, handle, flush, read, write.
constexpr Outcome kTables[kRowCount][kTableCount] = {
    /* 0 */ {O::Return, O::Return, O::Return, O::Return, O::Return},
    /* 38 */ {O::Return, O::IO, O::IO, O::EndOfFile, O::EndOfFile},
    /* not-found */ {O::NotFound, O::NotFound, O::NotFound, O::IO, O::IO},
    /* no-directory */
    {O::DirectoryNotFound, O::DirectoryNotFound, O::DirectoryNotFound, O::IO, O::IO},
    /* permission */ {O::Permission, O::Permission, O::Permission, O::Permission, O::IO},
    /* exists */ {O::Permission, O::Permission, O::Found, O::Permission, O::IO},
    /* 32 */ {O::IO, O::IO, O::IO, O::Permission, O::Permission},
    /* seek */ {O::Seek, O::IO, O::IO, O::Seek, O::Seek},
    /* lock */ {O::Lock, O::Lock, O::Lock, O::Lock, O::Permission},
    /* disk-full */ {O::DiskFull, O::DiskFull, O::DiskFull, O::IO, O::DiskFull},
    /* other */ {O::IO, O::IO, O::IO, O::IO, O::IO},
};

Outcome OutcomeOf(ErrorTable table, uint32_t code) {
    return kTables[RowOf(code)][static_cast<size_t>(table)];
}

[[noreturn]] void Raise(ErrorTable table, const FileLocation& location, uint32_t code) {
    switch (OutcomeOf(table, code)) {
        case O::Return:
        case O::IO:
            throw FileIOError(location, code);
        case O::EndOfFile:
            throw EndOfFileError(location, code);
        case O::NotFound:
            throw FileNotFoundError(location, code);
        case O::DirectoryNotFound:
            throw DirectoryNotFoundError(location, code);
        case O::Permission:
            throw FilePermissionError(location, code);
        case O::Found:
            throw FileFoundError(location, code);
        case O::Seek:
            throw FileSeekError(location, code);
        case O::Lock:
            throw FileLockError(location, code);
        case O::DiskFull:
            throw DiskFullError(location, code);
    }
    throw FileIOError(location, code);
}

}  // namespace

bool LetsPass(ErrorTable table, uint32_t code) {
    return OutcomeOf(table, code) == O::Return;
}

void RaisePathError(const FileLocation& location, uint32_t code) {
    Raise(ErrorTable::Path, location, code);
}
void RaiseHandleError(const FileLocation& location, uint32_t code) {
    Raise(ErrorTable::Handle, location, code);
}
void RaiseFlushError(const FileLocation& location, uint32_t code) {
    Raise(ErrorTable::Flush, location, code);
}
void RaiseReadError(const FileLocation& location, uint32_t code) {
    Raise(ErrorTable::Read, location, code);
}
void RaiseWriteError(const FileLocation& location, uint32_t code) {
    Raise(ErrorTable::Write, location, code);
}
