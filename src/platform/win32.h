// The Win32 subset the system calls. On Windows this is the real API; elsewhere it is our own
// declaration of exactly that subset, implemented in src/platform/posix/.
// This is the only header that knows which operating system it is built for.
#pragma once

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h goes first.
// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <cerrno>
#include <cstdlib>
#include <ctime>

// Paths in messages are shown as they were given.
constexpr bool kMessagePathsUseSlash = false;
// Our addition beyond Win32: whether the file system takes names that differ only in case as one
// name, as NTFS does; and whether "\\" in a name pattern separates names, as in a Windows path.
constexpr bool kFileNamesIgnoreCase = true;
constexpr bool kPatternBackslashSeparates = true;

// Our addition beyond Win32: the most files the process may hold open at once. Windows has no
// limit below its handle table's (2^24 handles).
inline DWORD GetOpenFileLimit() {
    return DWORD{1} << 24;
}

// Our additions beyond Win32: entries opened inside a folder held open, never through a link
// (see the POSIX declarations). Here through the native NtCreateFile with the folder as its root,
// refusing a reparse point (1921); a name Win32 reads as a device (CON, NUL.txt...) is refused
// (5), and trailing dots and spaces are dropped from a name, as Win32 drops them.
constexpr bool kOpensInsideFolders = true;
// Whether a search handle (FindFirstFileW) stands for its folder in these calls: not here.
constexpr bool kSearchesAreFolders = false;
// Whether callers also check a path for links before they open inside folders: here, as wine's
// native open follows a unix link it meets, which only a query by path shows as a reparse point.
constexpr bool kChecksLinksByPath = true;
HANDLE OpenFolderInside(HANDLE folder, LPCWSTR name, BOOL create);
HANDLE CreateFileInside(HANDLE folder, LPCWSTR name, DWORD access, DWORD shareMode,
                        DWORD disposition);
BOOL DeleteFileInside(HANDLE folder, LPCWSTR name);
BOOL SetFolderTimeInside(HANDLE folder, LPCWSTR name, const FILETIME* lastWrite);
// Each rename inside a folder is flushed with its file, which commits the file system's log.
inline BOOL FlushFolder(HANDLE) {
    return TRUE;
}

// Our addition beyond Win32 (see the POSIX declaration). Here: the attributes, creation time and
// access control list of replaced are set on replacement, which then takes its place in one step
// and is flushed; a read-only replaced is made writable for that step. ReplaceFileW is not
// used: it may remove replaced and keep replacement under its own name when it fails (1176), and
// wine's moves a folder of that name aside.
BOOL ReplaceFileKeeping(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement);

// Our addition beyond Win32: one flush of a whole volume (see the POSIX declaration). Windows
// flushes a volume only for an administrator, so files are flushed one by one there.
inline bool FlushesByVolume() {
    return false;
}
inline BOOL FlushVolumeOf(HANDLE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// Our addition beyond Win32: starts putting a file's written data on the disk without waiting
// (see the POSIX declaration). Windows' cache writes behind on its own: nothing to do here.
inline BOOL StartWriteBehind(HANDLE) {
    return TRUE;
}
// Our addition beyond Win32 (see the POSIX declaration). Windows serialises the calls on a
// synchronous handle: a flush would hold up the writes it should run beside.
inline bool FlushRunsBesideWrites() {
    return false;
}

// An addition for the C runtime: the Win32 code of its last failed write to a stream
// (fwrite, fflush), never 0. The runtime keeps the system's code in _doserrno; a write the
// system cut short (a full disk) leaves it 0 and only sets errno.
inline DWORD LastRuntimeWriteError() {
    const DWORD code = static_cast<DWORD>(_doserrno);
    if (code != 0) return code;
    return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

#else  // POSIX

#include <pthread.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

// Basic types, sized as on Windows.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef char CHAR;
typedef char16_t WCHAR;  // one UTF-16 code unit
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HLOCAL;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef struct OVERLAPPED* LPOVERLAPPED;                    // never used: always null
typedef struct SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;  // never used: always null

// Every "\" in a path is a separator here: messages show it as "/", as the system writes paths.
constexpr bool kMessagePathsUseSlash = true;
// Our addition beyond Win32: whether names that differ only in case are one name (not here), and
// whether "\\" in a name pattern separates names (here it makes the next character literal, as
// in a shell's patterns).
constexpr bool kFileNamesIgnoreCase = false;
constexpr bool kPatternBackslashSeparates = false;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

// Error codes the system names or produces.
#define ERROR_SUCCESS 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DRIVE 15
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_SEEK 25
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_BUSY 170
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_FILE_TOO_LARGE 223
#define ERROR_DIRECTORY 267
#define ERROR_INVALID_ADDRESS 487
#define ERROR_NOT_A_REPARSE_POINT 4390
#define ERROR_CANT_RESOLVE_FILENAME 1921
#define ERROR_NO_UNICODE_TRANSLATION 1113

// Code pages and conversion flags.
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// File access, sharing, dispositions, attributes.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

// Message texts.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

// Time zones.
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;

union LARGE_INTEGER {
    int64_t QuadPart;
};

// The classes of GetFileInformationByHandleEx: only the basic information here.
enum FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 };

struct FILE_BASIC_INFO {
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    DWORD FileAttributes;
};

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

// Last error (per thread, as on Windows).
DWORD GetLastError();
void SetLastError(DWORD code);

// Code pages: the ANSI code page is UTF-8 (65001), and CP_ACP converts as CP_UTF8.
UINT GetACP();
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Message texts of error codes (system table only); buffers are freed with LocalFree.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);
HLOCAL LocalFree(HLOCAL memory);

// Files. Paths: "\\?\" and "\\?\UNC\" prefixes dropped, every "\" taken as "/". A directory
// opens only with FILE_FLAG_BACKUP_SEMANTICS (5 otherwise); its handle has no data access and
// serves GetFileInformationByHandle, SetFileTime and CloseHandle.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
// A handle that only reads and shares for reading alone reports the size at its open: Windows
// keeps every writer out meanwhile, which POSIX cannot do for other processes.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE object);
DWORD GetFileType(HANDLE file);
// The volume serial number and file index together identify the file (device and inode).
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
// FileBasicInfo alone (87 for any other class or a size that is not the structure's): the times
// and attributes of the open file, ChangeTime the last change of its data or its information
// (st_ctim). The creation time is the last-write time, as above.
BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                  DWORD size);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
// FileBasicInfo alone: attributes 0 leave them as they are, else only the read-only bit is taken,
// as by SetFileAttributesW; a time other than 0 fails with 87 (no caller sets times this way).
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                DWORD size);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
// The absolute form of path: the current directory joined with a relative one ("." and ".." are
// left for the file system to follow). Returns the length without the terminator, or, when size
// units do not hold it, the size needed with the terminator; 0 with the last error on failure.
// filePart, when not null, receives the start of the last component.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// The path of the open file behind handle, every link on the way resolved; in the form
// GetFullPathNameW gives (Windows gives it with the "\\?\" prefix). Returns the length without
// the terminator, or, when size units do not hold it, the size needed with the terminator; 0 with
// the last error on failure (6 for no file handle). flags: FILE_NAME_NORMALIZED alone.
#define FILE_NAME_NORMALIZED 0x0
DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags);
// The folder for temporary files, ending with a separator: TMPDIR when it is set and not empty,
// else "/tmp/". Returns as GetFullPathNameW does.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// Renames a file in one step. With MOVEFILE_REPLACE_EXISTING a file of the new name is replaced
// (a directory, a read-only file or a file held open of that name refuses with 5); without it an
// existing name fails with 183. A file open without FILE_SHARE_DELETE cannot be moved (32).
// MOVEFILE_WRITE_THROUGH: the new name is on the disk when the call returns (the folder is
// flushed). No move between volumes (17).
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);

// Our addition beyond Win32: puts the file replacement in the place of the file replaced in one
// step, keeping what replaced carried beyond its data: here its mode, and its owner and group
// where the process may set them (Windows: attributes, creation time, access control list).
// folder, when not null, is a folder handle (OpenFolderInside) holding both names, neither of
// them followed; null takes them as paths. A read-only replaced is replaced too, and replacement
// becomes read-only. Fails with 2 when replaced is missing, 1921 when either is a link, 5 when
// replaced is a folder or held open, 32 when replacement is open without FILE_SHARE_DELETE, and
// the rename's error. On failure replaced is as it was.
BOOL ReplaceFileKeeping(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement);

// Directory search.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE search);
BOOL PathMatchSpecW(LPCWSTR name, LPCWSTR pattern);

// Time zone, volumes, critical sections.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize);
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize);
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// The process. GetCurrentProcess gives a pseudo handle (-1), the one handle
// GetProcessAffinityMask accepts here (6 for any other). The process mask holds the processors
// it may run on, the system mask every configured one; both count only processors 0 to 63, as a
// mask of one Windows processor group does.
typedef uintptr_t DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
HANDLE GetCurrentProcess();
BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// Memory in whole pages. VirtualAlloc takes MEM_COMMIT | MEM_RESERVE with PAGE_READWRITE and no
// address (87 for anything else, 8 when the system has no room); the pages read as zeros and take
// memory only once touched, as on Windows. A region of 2 MiB or more starts on a 2 MiB boundary
// and asks the system for huge pages, which it fills with one fault per 2 MiB instead of 512
// (Windows needs a privilege for those). VirtualFree takes MEM_RELEASE with size 0 (87
// otherwise) and the address VirtualAlloc gave (487 for one inside the region, 87 outside any),
// and releases the region.
typedef size_t SIZE_T;
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_RELEASE 0x00008000
#define PAGE_READWRITE 0x04
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// Standard handles and the console. A console here is a terminal: the standard handles are
// known to these calls and to ReadFile, WriteFile and GetFileType, which take them in sequence as
// Windows takes a pipe (they are no files to seek or CloseHandle), GetConsoleMode
// succeeds on a terminal and fails with 6 on anything else, WriteConsoleW writes UTF-8 to it, and
// GetConsoleScreenBufferInfo reports the terminal's columns and rows as its window.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
typedef int16_t SHORT;
struct COORD {
    SHORT X;
    SHORT Y;
};
struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
typedef CONSOLE_SCREEN_BUFFER_INFO* PCONSOLE_SCREEN_BUFFER_INFO;
HANDLE GetStdHandle(DWORD which);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD count, LPDWORD written,
                   LPVOID reserved);
BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info);
// An addition for the C runtime: the Win32 code of its last failed write to a stream
// (fwrite, fflush), never 0: errno mapped as every other failure is.
DWORD LastRuntimeWriteError();

// Our addition beyond Win32: the most files the process may hold open at once (the soft limit
// on file descriptors; 2^24 when there is none).
DWORD GetOpenFileLimit();

// Our addition beyond Win32: entries opened inside a folder held open, so that a folder swapped
// for a link between two calls can never redirect them. kOpensInsideFolders: these calls hold
// here (false on Windows, where callers open by path and check for links on the way).
// Their folder is a handle OpenFolderInside gave, or the handle of a search FindFirstFileW started
// in a folder, which then stands for the folder it lists (no second descriptor is held for it).
constexpr bool kOpensInsideFolders = true;
// Whether a search handle (FindFirstFileW) stands for its folder in these calls.
constexpr bool kSearchesAreFolders = true;
// Whether callers also check a path for links before they open inside folders: no need here.
constexpr bool kChecksLinksByPath = false;
// Opens the folder name inside folder, never through a link at name, and makes it first when
// create is TRUE and nothing is there. A null folder takes name as a path, followed as any path
// is. Fails with 1921 for a link, 267 for an entry that is no folder, 3 for a missing one, 123 for
// a name that is no single name ("", ".", "..", one holding a separator). The handle needs no
// permission on the folder itself, serves only as the folder of these calls and GetFileType, and
// is closed with CloseHandle.
HANDLE OpenFolderInside(HANDLE folder, LPCWSTR name, BOOL create);
// CreateFileW of the entry name inside folder, with FILE_FLAG_OPEN_REPARSE_POINT: a link at name
// is refused (1921), never followed. A disposition that may empty the file needs GENERIC_WRITE
// (87 otherwise).
HANDLE CreateFileInside(HANDLE folder, LPCWSTR name, DWORD access, DWORD shareMode,
                        DWORD disposition);
// DeleteFileW of the entry name inside folder; a link is deleted itself.
BOOL DeleteFileInside(HANDLE folder, LPCWSTR name);
// SetFileTime's last-write time of the folder name inside folder, never through a link at name;
// fails as OpenFolderInside does (1921 a link, 267 no folder, 3 missing).
BOOL SetFolderTimeInside(HANDLE folder, LPCWSTR name, const FILETIME* lastWrite);
// Puts the folder's entries (names made, renamed or removed in it) on the disk (fsync).
BOOL FlushFolder(HANDLE folder);

// Our additions beyond Win32: FlushVolumeOf puts every write to the file system that holds the
// open file on the disk (syncfs), and fails when the write-back of any file of that file system
// failed since this handle was opened (each such failure is reported once per handle).
// FlushesByVolume tells whether it reports those failures here (Linux 5.8 and later); where it
// does not, FlushVolumeOf fails with ERROR_NOT_SUPPORTED and files are flushed one by one.
bool FlushesByVolume();
BOOL FlushVolumeOf(HANDLE file);

// Our addition beyond Win32: starts putting the data written to the file so far on the disk
// without waiting for it (sync_file_range), as Windows' cache writes behind on its own, so that
// a later FlushFileBuffers has less left to wait for. Needs write access (5 otherwise). A
// failure of that write-back is reported by the next FlushFileBuffers, as any other.
BOOL StartWriteBehind(HANDLE file);
// Our addition beyond Win32: whether FlushFileBuffers of a handle on one thread lets WriteFile
// of the same handle go on on another. It does here (fsync waits without holding the file).
inline bool FlushRunsBesideWrites() {
    return true;
}

// Console control. SIGINT arrives as CTRL_C_EVENT, SIGTERM and SIGHUP (the terminal went away) as
// CTRL_CLOSE_EVENT. As on Windows the routines run on a thread of their own, the most recently
// added first, until one returns TRUE; when none does, or the event is CTRL_CLOSE_EVENT, the
// process ends as the signal's default action ends it. A signal that was ignored when the process
// started stays ignored. A null routine (ignoring Ctrl+C on Windows) is refused with 87.
// Removing a routine that was never added fails with 87.
#define WINAPI
#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
typedef BOOL (*PHANDLER_ROUTINE)(DWORD ctrlType);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// The C runtime's 64-bit time calls: UTC breakdown and local-time normalisation.
struct tm* _gmtime64(const int64_t* time);
int64_t _mktime64(struct tm* fields);

#endif
