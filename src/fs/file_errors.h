// FileIOError: the failure of a file-system operation, carrying the location concerned and the
// Win32 error code. Its text reads File error "class X" on "<path>" : "Windows Error 0x..%: ...",
// with the control bytes of the path escaped (EscapeForDisplay).
// The subclasses name the kind of failure; the Raise*Error routines map a code to a class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/debuggable_exception.h"
#include "text/byte_string.h"

class FileLocation;

class FileIOError : public DebuggableException {
public:
    // code: the Win32 error code, 0 for none.
    explicit FileIOError(uint32_t code);
    FileIOError(const FileLocation& location, uint32_t code);
    // Copies the code and the location; the copy composes its text afresh.
    FileIOError(const FileIOError& other);
    FileIOError& operator=(const FileIOError& other);
    ~FileIOError() override;

    uint32_t Code() const { return detail->code; }
    // The UTF-8 text of the location; empty when the error concerns none.
    ConstByteRange LocationText() const { return detail->locationText.Range(); }
    // The words shown in the place of the code's text (static, UTF-8); null for none.
    const char* Description() const { return detail->description; }

    // Composed afresh by each call, in the ANSI code page; valid until the next call of what()
    // or Message() on this object. The type name if composing fails.
    const char* what() const noexcept override;
    // The same text in UTF-8, under the same terms.
    ConstByteRange Message() const noexcept override;

protected:
    // An error that its code does not describe: description (static text, UTF-8) is shown in
    // the place of the code's text.
    FileIOError(const FileLocation& location, uint32_t code, const char* description);

private:
    struct Detail {
        uint32_t code = 0;
        const char* description = nullptr;
        ByteString locationText;
        ByteString messageCache;
        std::string whatCache;
    };

    // Composes the message into both caches; throws when composing fails.
    void Compose() const;

    std::unique_ptr<Detail> detail;
};

QZ_DECLARE_EXCEPTION(DirectoryNotFoundError, FileIOError);
QZ_DECLARE_EXCEPTION(DiskFullError, FileIOError);
QZ_DECLARE_EXCEPTION(EmptyFileLocationError, FileIOError);
QZ_DECLARE_EXCEPTION(EndOfFileError, FileIOError);
QZ_DECLARE_EXCEPTION(FileFoundError, FileIOError);
QZ_DECLARE_EXCEPTION(FileItemError, FileIOError);
QZ_DECLARE_EXCEPTION(FileLockError, FileIOError);
QZ_DECLARE_EXCEPTION(FileNotFoundError, FileIOError);
QZ_DECLARE_EXCEPTION(FilePermissionError, FileIOError);
QZ_DECLARE_EXCEPTION(FileSeekError, FileIOError);
QZ_DECLARE_EXCEPTION(InvalidFileAttrs, FileIOError);
QZ_DECLARE_EXCEPTION(InvalidFileLocation, FileIOError);
QZ_DECLARE_EXCEPTION(RootHasNoParent, FileIOError);

// A file whose size, last-write time or change time was not the same after its last byte was
// read as when it was opened, or that gave fewer bytes than it measured: what was read of it is
// no copy of any one state of the file. Code 0; its text ends in "changed while it was read".
class FileChangedError : public FileIOError {
public:
    explicit FileChangedError(const FileLocation& location);
};

// The tables that map a Win32 code to the class raised for it.
enum class ErrorTable { Path, Handle, Flush, Read, Write };

// The codes a table lets pass: 0 for every table, and 38 (end of file) for the path table. A
// caller that tolerates them checks here before it raises.
bool LetsPass(ErrorTable table, uint32_t code);

// Each throws the class its table gives for code, carrying location and code; FileIOError for a
// code the table lets pass. Call with GetLastError() right after a failed Win32 call.
// Path table: directory creation and removal.
[[noreturn]] void RaisePathError(const FileLocation& location, uint32_t code);
// Handle table: opening, closing and sizing an open file.
[[noreturn]] void RaiseHandleError(const FileLocation& location, uint32_t code);
// Flush table: 80 and 183 give FileFoundError.
[[noreturn]] void RaiseFlushError(const FileLocation& location, uint32_t code);
// Read table: 38 gives EndOfFileError.
[[noreturn]] void RaiseReadError(const FileLocation& location, uint32_t code);
// Write table: 38 gives EndOfFileError, lock codes FilePermissionError.
[[noreturn]] void RaiseWriteError(const FileLocation& location, uint32_t code);
