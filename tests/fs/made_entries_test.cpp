#include "fs/made_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every entry below root, "name" or "name/".
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).generic_string();
        found.insert(item.is_directory() ? name + "/" : name);
    }
    return found;
}

// What was recorded goes, deepest first, whether the list stayed in memory or went on in a file
// of its own; what was there before stays, and so does a made folder that now holds another
// program's file, which is counted.
TEST(MadeEntries, RemovesWhatWasMadeAndNothingElse) {
    for (const size_t bound : {MadeEntries::kMemoryBound, size_t{1}, size_t{40}}) {
        SCOPED_TRACE(bound);
        TempDir dir;
        fs::create_directories(dir.Path() / "old");
        WriteFileBytes(dir.Path() / "old" / "kept.txt", "old");
        const std::set<std::string> before = Tree(dir.Path());
        {
            MadeEntries made(dir.Location(""), bound);
            const auto folder = [&](const std::string& name) {
                fs::create_directory(dir.Path() / name);
                made.Folder(dir.Location(name));
            };
            const auto file = [&](const std::string& name) {
                WriteFileBytes(dir.Path() / name, name);
                made.File(dir.Location(name));
            };
            folder("a");
            folder("a/b");
            file("a/b/f");
            file("a/g");
            file("old/new.txt");
            folder("busy");
            file("top");
            WriteFileBytes(dir.Path() / "busy" / "foreign", "not ours");
            EXPECT_EQ(made.Remove(), 1u);
        }
        std::set<std::string> expected = before;
        expected.insert({"busy/", "busy/foreign"});
        EXPECT_EQ(Tree(dir.Path()), expected);
    }
}

// An entry removed meanwhile, with the folder it was in, counts as removed.
TEST(MadeEntries, EntriesGoneMeanwhileAreNoFailure) {
    TempDir dir;
    MadeEntries made(dir.Location(""));
    fs::create_directory(dir.Path() / "a");
    made.Folder(dir.Location("a"));
    WriteFileBytes(dir.Path() / "a" / "f", "f");
    made.File(dir.Location("a/f"));
    fs::remove_all(dir.Path() / "a");
    EXPECT_EQ(made.Remove(), 0u);
    EXPECT_TRUE(Tree(dir.Path()).empty());
}

}  // namespace
