// A scoped temporary directory on the real disk, removed with everything in it at scope end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_location.h"

class TempDir {
public:
    TempDir();
    // Inside base instead of the system's temporary directory.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The UTF-8 text of Path() / relative.
    std::string Join(const std::string& relative) const;
    // The location of Path() / relative.
    FileLocation Location(const std::string& relative) const {
        return FileLocation(ByteString(Join(relative).c_str()));
    }

private:
    std::filesystem::path path;
};

// Writes a file with the given bytes, creating or truncating it.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The whole content of a file.
std::string ReadFileBytes(const std::filesystem::path& path);
// The names of the entries directly in dir, sorted.
std::vector<std::string> EntryNames(const TempDir& dir);
