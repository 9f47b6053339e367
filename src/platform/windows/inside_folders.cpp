// The *Inside calls on Windows: entries opened relative to a folder handle held open
// (NtCreateFile with the folder as RootDirectory), never through a reparse point, so that a
// folder swapped for a link or junction between two calls cannot redirect them. The native calls
// are declared here, as few as needed, and found in ntdll at their first use.
#include <cstring>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/win32.h"
#include "platform/windows/native_files.h"

namespace {

// Passed straight to ntdll, so the field order and sizes must stay those of the native
// UNICODE_STRING. Lengths count bytes, not characters: "a.txt" has length 10.
struct NativeText {
    USHORT length;  // in bytes, without a terminator
    USHORT maximumLength;
    PWSTR buffer;
};

// The layout of OBJECT_ATTRIBUTES. With rootDirectory set, the system resolves objectName from
// that open folder instead of from a full path. objectName is only pointed at, so the NativeText
// and its buffer must outlive the call.
struct NativeObject {
    ULONG length;
    HANDLE rootDirectory;
    NativeText* objectName;
    ULONG attributes;
    PVOID securityDescriptor;
    PVOID securityQualityOfService;
};

// The layout of IO_STATUS_BLOCK. After a successful NtCreateFile, information tells what was done
// with the entry, which CreateFileInside needs to tell an existing file from a new one.
struct NativeStatus {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};

// The layout of FILE_BASIC_INFORMATION. When it is set, a time or attribute field of 0 means
// "leave as it is", so callers zero the structure and fill in only what is to change.
struct BasicInformation {
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    ULONG fileAttributes;
};

// fileName is only the start of the name: the caller allocates a buffer long enough for all of it
// and gives its length in bytes. No terminator is needed.
struct RenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

using CreateFn = LONG(WINAPI*)(PHANDLE, ACCESS_MASK, NativeObject*, NativeStatus*, PLARGE_INTEGER,
                               ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationFn = LONG(WINAPI*)(HANDLE, NativeStatus*, PVOID, ULONG, ULONG);
using ToDosErrorFn = ULONG(WINAPI*)(LONG);

constexpr ULONG kCaseInsensitive = 0x40;  // OBJ_CASE_INSENSITIVE, as Win32 names are
// Dispositions.
constexpr ULONG kOpen = 1;
constexpr ULONG kCreate = 2;
constexpr ULONG kOpenIf = 3;
constexpr ULONG kOverwrite = 4;
constexpr ULONG kOverwriteIf = 5;
// Options.
constexpr ULONG kDirectory = 0x1;
constexpr ULONG kSynchronous = 0x20;
constexpr ULONG kNonDirectory = 0x40;
constexpr ULONG kDeleteOnClose = 0x1000;
// Opens a link itself instead of its target, which is what lets OpenInside see the reparse
// attribute and refuse it.
constexpr ULONG kOpenReparsePoint = 0x200000;
// Results in NativeStatus::information.
constexpr ULONG_PTR kOpened = 1;
constexpr ULONG_PTR kOverwritten = 3;
// Information classes.
constexpr ULONG kBasicInformation = 4;
constexpr ULONG kRenameInformation = 10;

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The entry points found in ntdll. One that is not found stays null, so Available must succeed
// before any of them is called.
struct Native {
    CreateFn create = nullptr;
    SetInformationFn setInformation = nullptr;
    ToDosErrorFn toDosError = nullptr;
};

const Native& Calls() {
    // A function-local static: the lookup runs once, even when several threads make the first call
    // together, and the result is not changed afterwards.
    static const Native calls = [] {
        Native found;
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll != nullptr) {
            found.create = reinterpret_cast<CreateFn>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
            found.setInformation = reinterpret_cast<SetInformationFn>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
            found.toDosError = reinterpret_cast<ToDosErrorFn>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        return found;
    }();
    return calls;
}

bool Available() {
    const Native& calls = Calls();
    if (calls.create != nullptr && calls.setInformation != nullptr && calls.toDosError != nullptr)
        return true;
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

size_t Length(LPCWSTR text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Compares the first length units of a, which need no terminator there, with the whole of b. Only
// a is upper-cased, so b must be given in capitals.
bool Equal(const WCHAR* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i) {
        const WCHAR c = AsciiUpper(a[i]);
        if (b[i] == 0 || c != static_cast<WCHAR>(b[i])) return false;
    }
    // Without this a mere beginning would match: "CO" passes the loop against "CON", but b[2] is
    // 'N' and not the end.
    return b[length] == 0;
}

// A name Win32 opens as a device wherever it stands (CON, NUL.txt, COM1 ...): the native calls
// would make a file of that name, which Win32 programs then cannot reach.
bool IsDeviceName(const WCHAR* name, size_t length) {
    // Only the part before the first dot or colon counts, less the spaces at its end: "nul .txt"
    // gives base 4, then 3, and matches NUL.
    size_t base = 0;
    while (base < length && name[base] != '.' && name[base] != ':') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    static const char* const kDevices[] = {"CON",    "PRN",     "AUX",   "NUL",
                                           "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices) {
        if (Equal(name, base, device)) return true;
    }
    // The digit must be the fourth and last unit of the base: "com1.log" is a device, while
    // "COM10" (base 5) and "COM0" are ordinary names.
    if (base == 4 && (Equal(name, 3, "COM") || Equal(name, 3, "LPT"))) {
        const WCHAR digit = name[3];
        // COM1-COM9 and LPT1-LPT9, and the superscript digits Windows also takes.
        return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

// The one name `name` stands for inside a folder, as Win32 reads it: trailing dots and spaces
// dropped. false with 123 for no single name, 5 for a device name.
bool NameInside(LPCWSTR name, std::vector<WCHAR>& result) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Trimming comes before the checks, so they see the name that will really be opened: "a.txt. "
    // becomes "a.txt", while "." and ".." shrink to nothing and are refused below as empty.
    size_t length = Length(name);
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) --length;
    bool separator = false;
    for (size_t i = 0; i < length; ++i) separator = separator || name[i] == '\\' || name[i] == '/';
    if (length == 0 || separator || length > 255) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (IsDeviceName(name, length)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The result carries no terminator; its size is the length of the name.
    result.assign(name, name + length);
    return true;
}

// Calls through the table without a null check, so it may be used only after Available has
// returned true, as it has once OpenInside gave a handle or a status.
DWORD ErrorOf(LONG status) {
    return Calls().toDosError(status);
}

// NtCreateFile of name inside folder, never through a reparse point there; the result's
// information in `information`. A reparse point is refused (1921), except for deletion, which
// removes the link itself.
HANDLE OpenInside(HANDLE folder, LPCWSTR name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, ULONG_PTR* information = nullptr) {
    if (!Available()) return INVALID_HANDLE_VALUE;
    std::vector<WCHAR> text;
    if (!NameInside(name, text)) return INVALID_HANDLE_VALUE;
    // The byte lengths fit a USHORT, as NameInside lets at most 255 units through (510 bytes).
    // text owns the characters and must stay alive until the call below returns.
    NativeText native{static_cast<USHORT>(text.size() * sizeof(WCHAR)),
                      static_cast<USHORT>(text.size() * sizeof(WCHAR)), text.data()};
    NativeObject object{sizeof(NativeObject), folder, &native, kCaseInsensitive, nullptr, nullptr};
    NativeStatus result{};
    HANDLE handle = nullptr;
    // kSynchronous makes later reads and writes on the handle wait for their end, and the system
    // accepts it only together with SYNCHRONIZE access, so the two are added here for every
    // caller.
    const LONG status = Calls().create(&handle, access | SYNCHRONIZE, &object, &result, nullptr,
                                       FILE_ATTRIBUTE_NORMAL, share, disposition,
                                       options | kSynchronous | kOpenReparsePoint, nullptr, 0);
    // Failure statuses are negative as a LONG; zero and positive values are successes.
    if (status < 0) {
        SetLastError(ErrorOf(status));
        return INVALID_HANDLE_VALUE;
    }
    // The check is made on the opened handle and not by name, so the entry examined is the very
    // one the caller receives, whatever happens to the name meanwhile. A handle for deletion skips
    // it, since there the link itself is meant.
    if ((options & kDeleteOnClose) == 0) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            // CloseHandle may change the last error, so the code is saved first and put back after
            // it.
            const DWORD code = GetLastError();
            CloseHandle(handle);
            SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            CloseHandle(handle);
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (information != nullptr) *information = result.information;
    return handle;
}

}  // namespace

// With a null folder the name is a path and links on it are followed; this is how a caller gets
// its first handle. With a folder it goes through OpenInside, which takes a single name and
// refuses a link.
HANDLE OpenFolderInside(HANDLE folder, LPCWSTR name, BOOL create) {
    if (folder == nullptr) {
        // The path given whole, followed as any path is.
        if (create && !CreateDirectoryW(name, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            // An existing entry is no failure here, even if it turns out to be a file: the
            // attribute check after the open decides that.
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE handle = CreateFileW(name, kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return handle;
        // FILE_FLAG_BACKUP_SEMANTICS permits opening a folder but does not demand one, so a plain
        // file gets this far and must be turned away with 267.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            CloseHandle(handle);
            SetLastError(ERROR_DIRECTORY);
            return INVALID_HANDLE_VALUE;
        }
        return handle;
    }
    const HANDLE handle =
        OpenInside(folder, name, kFolderAccess, kShareAll, create ? kOpenIf : kOpen, kDirectory);
    // A missing folder is reported as 3, not as the 2 that a missing last name gives natively, so
    // that both ways of opening agree with the declared errors.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        SetLastError(ERROR_PATH_NOT_FOUND);
    return handle;
}

// Translates the Win32 disposition to the native one, whose numbers differ (OPEN_EXISTING is 3,
// kOpen is 1), and then restores the last-error results callers expect of CreateFileW.
HANDLE CreateFileInside(HANDLE folder, LPCWSTR name, DWORD access, DWORD shareMode,
                        DWORD disposition) {
    ULONG native;
    switch (disposition) {
        case CREATE_NEW:
            native = kCreate;
            break;
        case CREATE_ALWAYS:
            native = kOverwriteIf;
            break;
        case OPEN_EXISTING:
            native = kOpen;
            break;
        case OPEN_ALWAYS:
            native = kOpenIf;
            break;
        case TRUNCATE_EXISTING:
            native = kOverwrite;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    // What the file calls need beside the data: its information and times.
    const ACCESS_MASK rights =
        access | FILE_READ_ATTRIBUTES | ((access & GENERIC_WRITE) != 0 ? FILE_WRITE_ATTRIBUTES : 0);
    ULONG_PTR information = 0;
    const HANDLE handle =
        OpenInside(folder, name, rights, shareMode, native, kNonDirectory, &information);
    if (handle == INVALID_HANDLE_VALUE) {
        // As CreateFileW reports a file that exists to CREATE_NEW.
        if (disposition == CREATE_NEW && GetLastError() == ERROR_ALREADY_EXISTS)
            SetLastError(ERROR_FILE_EXISTS);
        return handle;
    }
    // As with CreateFileW, success also sets the last error: 183 when OPEN_ALWAYS or CREATE_ALWAYS
    // met an existing file, else 0. OPEN_ALWAYS on an existing file yields kOpened, CREATE_ALWAYS
    // yields kOverwritten; a file just made yields neither.
    const bool reportsExisting = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    SetLastError(reportsExisting && (information == kOpened || information == kOverwritten)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

BOOL SetFolderTimeInside(HANDLE folder, LPCWSTR name, const FILETIME* lastWrite) {
    const HANDLE handle =
        OpenInside(folder, name, FILE_WRITE_ATTRIBUTES, kShareAll, kOpen, kDirectory);
    if (handle == INVALID_HANDLE_VALUE) return FALSE;
    // The null arguments leave the creation and last-access times alone.
    const BOOL done = SetFileTime(handle, nullptr, nullptr, lastWrite);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    SetLastError(code);
    return done;
}

BOOL DeleteFileInside(HANDLE folder, LPCWSTR name) {
    // The open only marks the entry for deletion; closing the handle carries it out. kNonDirectory
    // keeps folders from being removed this way.
    const HANDLE handle =
        OpenInside(folder, name, DELETE, kShareAll, kOpen, kNonDirectory | kDeleteOnClose);
    if (handle == INVALID_HANDLE_VALUE) return FALSE;
    return CloseHandle(handle);
}

// Prepares the replacement fully, with access list, creation time and attributes, before the
// rename gives it the old name, so nobody finds a half-prepared file under that name. Every step
// works on handles or on names inside folder.
BOOL ReplaceFileInsideFolder(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement) {
    // Options are 0 so that a folder of this name opens too and is refused below with 5, rather
    // than with the native error for a wrong kind of entry.
    const HANDLE old =
        OpenInside(folder, replaced, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, kOpen, 0);
    if (old == INVALID_HANDLE_VALUE) return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(old, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(old);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // DELETE is what a rename through a handle requires, and GENERIC_WRITE serves the flush at the
    // end. Write sharing is withheld, so the open fails while another handle can write to the
    // replacement, and no new writer can join during the exchange.
    const HANDLE fresh =
        OpenInside(folder, replacement,
                   DELETE | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                   FILE_SHARE_READ | FILE_SHARE_DELETE, kOpen, kNonDirectory);
    if (fresh == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        CloseHandle(old);
        SetLastError(code);
        return FALSE;
    }
    // Needs both files open, which READ_CONTROL on each and WRITE_DAC on the new one were asked
    // for. The old handle is closed straight after, because an open target would refuse the
    // rename.
    CopyAccessControlOf(old, fresh);
    CloseHandle(old);
    // The code is an argument, so it is read before CloseHandle can overwrite the last error.
    const auto fail = [&](DWORD code) {
        CloseHandle(fresh);
        SetLastError(code);
        return FALSE;
    };
    constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY;
    // Only the creation time is filled in; the other times stay 0, so the replacement keeps its
    // own last-write time.
    BasicInformation basic{};
    basic.creationTime.LowPart = info.ftCreationTime.dwLowDateTime;
    basic.creationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
    // Attributes outside kKept are not carried over. When none remain, FILE_ATTRIBUTE_NORMAL is
    // written, since 0 would leave the replacement's own attributes in place instead of clearing
    // them.
    basic.fileAttributes = (info.dwFileAttributes & kKept) != 0 ? info.dwFileAttributes & kKept
                                                                : FILE_ATTRIBUTE_NORMAL;
    NativeStatus result{};
    // May make the new file read-only already. That does not hinder the rename and flush below, as
    // access was granted when this handle was opened.
    LONG status = Calls().setInformation(fresh, &result, &basic, sizeof basic, kBasicInformation);
    if (status < 0) return fail(ErrorOf(status));
    // A read-only file refuses to be replaced: it is made writable for the rename (through a
    // handle closed before it, as an open target refuses it too), and read-only again should
    // the rename fail. The new file carries the attribute.
    const auto markOld = [&](DWORD attributes) {
        const HANDLE handle =
            OpenInside(folder, replaced, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                       kOpen, kNonDirectory);
        if (handle == INVALID_HANDLE_VALUE) return GetLastError();
        BasicInformation marks{};
        // A file whose one attribute is read-only (0x01) comes here with 0 once the bit is masked
        // off; 0 would change nothing, so NORMAL is what actually clears it.
        marks.fileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        NativeStatus done{};
        const LONG set =
            Calls().setInformation(handle, &done, &marks, sizeof marks, kBasicInformation);
        CloseHandle(handle);
        return set < 0 ? ErrorOf(set) : DWORD{ERROR_SUCCESS};
    };
    if (readOnly) {
        const DWORD code = markOld(info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (code != ERROR_SUCCESS) return fail(code);
    }
    // Undoes markOld on the failure paths. It may change the last error, so the code or status to
    // report is kept before it runs.
    const auto relock = [&] {
        if (readOnly) markOld(info.dwFileAttributes);
    };
    // The rename takes a raw native name, so it must be trimmed just as OpenInside trimmed it:
    // "a.txt." has to replace the "a.txt" examined above.
    std::vector<WCHAR> name;
    if (!NameInside(replaced, name)) {
        const DWORD code = GetLastError();
        relock();
        return fail(code);
    }
    // The structure's size already covers its one-unit array and padding, so the buffer is
    // slightly larger than needed. In a 64-bit build "a.txt" gives 24 + 10 = 34 bytes, with the
    // name at offsets 20 to 29.
    std::vector<unsigned char> buffer(sizeof(RenameInformation) + name.size() * sizeof(WCHAR));
    auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
    rename->replaceIfExists = TRUE;
    // The new name is resolved from the open folder too, so a swapped path cannot send the file
    // elsewhere.
    rename->rootDirectory = folder;
    rename->fileNameLength = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    std::memcpy(rename->fileName, name.data(), name.size() * sizeof(WCHAR));
    status = Calls().setInformation(fresh, &result, rename, static_cast<ULONG>(buffer.size()),
                                    kRenameInformation);
    if (status < 0) {
        relock();
        return fail(ErrorOf(status));
    }
    // The file's flush commits the file system's log, the rename with it.
    if (!FlushFileBuffers(fresh)) return fail(GetLastError());
    return CloseHandle(fresh);
}
