// Directory search: FindFirstFileW/FindNextFileW/FindClose over opendir/readdir.
// The last component of the pattern is the wildcard, the rest the directory; a pattern without
// wildcard finds that one entry. "." and ".." come first, as Windows gives them.
#include <cerrno>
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
    if (!Utf8ToWideName(text, wide.data(), wide.size())) return std::u16string();
    wide.resize(std::char_traits<char16_t>::length(wide.data()));
    return wide;
}

// Fills data for name in the search's directory; false when the entry cannot be reported (gone
// since it was listed, or a name too long for cFileName, which no Windows name can be).
bool FillEntry(const SearchObject& search, const std::string& name, WIN32_FIND_DATAW& data) {
    const std::string path =
        search.directoryPath == "/" ? "/" + name : search.directoryPath + "/" + name;
    WIN32_FIND_DATAW entry;
    if (!ReadFindData(path, entry)) return false;
    if (!Utf8ToWideName(name, entry.cFileName, MAX_PATH)) return false;
    data = entry;
    return true;
}

bool Matches(const SearchObject& search, const std::string& name) {
    const std::u16string wide = ToWide(name);
    return PathMatchSpecW(wide.c_str(), search.pattern.c_str()) != FALSE;
}

// Moves to the next matching entry; false with last error 18 at the end, or with the error
// of a listing that could not be read.
bool NextEntry(SearchObject& search, WIN32_FIND_DATAW& data) {
    while (search.dotEntriesGiven < 2) {
        const std::string name = search.dotEntriesGiven++ == 0 ? "." : "..";
        if (Matches(search, name) && FillEntry(search, name, data)) return true;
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
        if (name == "." || name == "..") continue;
        if (Matches(search, name) && FillEntry(search, name, data)) return true;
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
        if (!ReadFindData(path, entry)) {
            SetLastErrorForPath(errno, path);
            return INVALID_HANDLE_VALUE;
        }
        if (!Utf8ToWideName(last, entry.cFileName, MAX_PATH)) {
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
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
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
