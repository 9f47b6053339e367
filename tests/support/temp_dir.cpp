/*
 * Creates a uniquely named directory for a test and deletes the whole tree in the destructor. The
 * free functions write, read and list files on the real disk, so that tests can check results
 * without the code under test.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        fs::path candidate = base / ("qz-test-" + std::to_string(seed()) + "-" +
                                     std::to_string(stamp) + "-" + std::to_string(counter++));
        // False means the name already exists, so the loop tries another with a new seed and
        // counter value. Other failures, such as a missing base, throw.
        if (fs::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only entries behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the increment descends into a directory, which needs its permissions first.
        // Errors go to the ignored code because a destructor must not throw.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

std::string TempDir::Join(const std::string& relative) const {
    // Going through u8string makes the path read the bytes as UTF-8 whatever the platform's narrow
    // encoding is.
    const auto joined =
        (path / fs::path(std::u8string(relative.begin(), relative.end()))).u8string();
    return std::string(joined.begin(), joined.end());
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> EntryNames(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}
