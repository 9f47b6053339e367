// Directory search: FindFirstFileW/FindNextFileW/FindClose over opendir/readdir.
// The last component of the pattern is the wildcard, the rest the directory; a pattern without
// wildcard finds that one entry. "." and ".." come first, as Windows gives them. An entry that
// vanished since the listing was read is given as Windows gives one deleted after its listing was
// read: with what the listing knows of it (its name, and whether it was a folder), so that the
// caller finds it gone when it opens it. One that cannot be read fails the call.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/entry_info.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/posix/paths.h"
#include "platform/win32.h"

using namespace PosixFiles;

namespace {

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

std::u16string ToWide(const std::string& text) {
    std::u16string wide(text.size() + 1, u'\0');
    if (!NativeToWide(text, wide.data(), wide.size())) return std::u16string();
    wide.resize(std::char_traits<char16_t>::length(wide.data()));
    return wide;
}

enum class Fill { Done, Failed };

// A name not in UTF-8 is read as Windows-1252; when that text is also a sibling's UTF-8 name,
// the text leads to the sibling, so the name cannot be reached and is refused as one Windows
// cannot hold.
bool ShadowedBySibling(const SearchObject& search, const std::string& name, const WCHAR* shown) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                            static_cast<int>(name.size()), nullptr, 0) != 0) {
        return false;
    }
    size_t length = 0;
    while (shown[length] != 0) ++length;
    const std::string sibling = search.directoryPath + "/" + WideToUtf8Text(shown, length);
    struct stat entry;
    return lstat(sibling.c_str(), &entry) == 0;
}

// Fills data for name, of the listing's type (DT_DIR...), in the search's directory. An entry
// gone since it was listed gets only its name and, from type, its folder attribute; any other
// entry that cannot be reported fails with the last error set and its name in data.cFileName, so
// that the caller can tell which entry it was.
Fill FillEntry(const SearchObject& search, const std::string& name, unsigned char type,
               WIN32_FIND_DATAW& data) {
    WIN32_FIND_DATAW entry;
    DWORD code = ERROR_SUCCESS;
    // Inside the listed directory's own descriptor: no walk down its path per entry.
    if (!ReadFindData(dirfd(search.directory), name, entry)) {
        std::memset(&entry, 0, sizeof entry);
        if (errno == ENOENT) {
            entry.dwFileAttributes =
                type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        } else {
            code = Win32ErrorFromErrno(errno);
        }
    }
    // A POSIX name has at most 255 bytes, which always fit.
    if (!NativeToWide(name, entry.cFileName, MAX_PATH)) {
        entry.cFileName[0] = 0;
        if (code == ERROR_SUCCESS) code = ERROR_FILENAME_EXCED_RANGE;
    } else if (code == ERROR_SUCCESS && ShadowedBySibling(search, name, entry.cFileName)) {
        code = ERROR_INVALID_NAME;
    }
    data = entry;
    if (code == ERROR_SUCCESS) return Fill::Done;
    SetLastError(code);
    return Fill::Failed;
}

bool Matches(const SearchObject& search, const std::string& name) {
    const std::u16string wide = ToWide(name);
    return PathMatchSpecW(wide.c_str(), search.pattern.c_str()) != FALSE;
}

// Moves to the next matching entry; false with last error 18 at the end, or with the error
// of a listing or an entry that could not be read.
bool NextEntry(SearchObject& search, WIN32_FIND_DATAW& data) {
    while (search.dotEntriesGiven < 2) {
        const std::string name = search.dotEntriesGiven++ == 0 ? "." : "..";
        if (!Matches(search, name)) continue;
        return FillEntry(search, name, DT_DIR, data) == Fill::Done;
    }
    while (search.directory != nullptr) {
        errno = 0;
        const dirent* entry = readdir(search.directory);
        if (entry == nullptr) {
            // A failed read of the listing is no end of it: callers must not take the
            // entries not yet read for absent.
            if (errno != 0) {
                SetLastError(PosixFiles::Win32ErrorFromErrno(errno));
                return false;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !Matches(search, name)) continue;
        return FillEntry(search, name, entry->d_type, data) == Fill::Done;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    std::string path;
    if (!ToPosixPath(pattern, path)) return INVALID_HANDLE_VALUE;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (last.empty()) {  // "dir\" names no entry
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!HasWildcard(last)) {
        WIN32_FIND_DATAW entry;
        if (!ReadFindData(AT_FDCWD, path, entry)) {
            SetLastErrorForPath(errno, path);
            return INVALID_HANDLE_VALUE;
        }
        if (!NativeToWide(last, entry.cFileName, MAX_PATH)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        *data = entry;
        auto* search = new SearchObject();  // nothing more to find
        search->dotEntriesGiven = 2;
        return Register(search);
    }
    auto* search = new SearchObject();
    search->directoryPath = directory;
    search->pattern = ToWide(last);
    search->directory = opendir(directory.c_str());
    if (search->directory == nullptr) {
        const int error = errno;
        delete search;
        // The directory of the pattern is missing: "path not found".
        SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    if (!NextEntry(*search, *data)) {
        // Nothing matching is "file not found"; any other failure keeps its own code.
        const DWORD code = GetLastError();
        delete search;
        SetLastError(code == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : code);
        return INVALID_HANDLE_VALUE;
    }
    return Register(search);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
    SearchObject* search = FindSearch(handle);
    if (search == nullptr) return FALSE;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return NextEntry(*search, *data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE handle) {
    return Release(handle, HandleObject::Kind::Search) ? TRUE : FALSE;
}
