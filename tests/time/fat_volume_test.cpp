/*
 * Decides whether paths lie on a FAT volume, with the system's answers replaced by fakes derived
 * from FatVolumeDetector. IsFatVolumePath works out a root from the path and calls one of two
 * virtual methods, one for drives and one for shares; the fakes record or count those calls.
 * Comparing the questions as well as the answers reveals what was cached. A second test puts the
 * same question from several threads.
 */
#include "time/fat_volume.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"

namespace {

// Answers volume questions from tables and records every root asked.
class FakeVolumes : public FatVolumeDetector {
public:
    std::map<std::string, std::string> drives;  // root -> file system name; absent fails
    std::map<std::u16string, std::u16string> shares;
    std::vector<std::string> asked;

protected:
    BOOL DriveFileSystemName(LPCSTR root, LPSTR name, DWORD nameSize) override {
        // Recorded before the lookup, so a question that fails is still visible to the test.
        asked.push_back(root);
        const auto found = drives.find(root);
        if (found == drives.end()) return FALSE;
        EXPECT_EQ(nameSize, 64u);
        // std::string::copy adds no terminator, so the name ends properly only because the rest of
        // the caller's buffer is already zero.
        found->second.copy(name, nameSize - 1);
        return TRUE;
    }
    BOOL ShareFileSystemName(LPCWSTR root, LPWSTR name, DWORD nameSize) override {
        const std::u16string text(reinterpret_cast<const char16_t*>(root));
        // Narrowing unit by unit keeps the text intact for ASCII roots, which is what the table
        // uses.
        asked.push_back(std::string(text.begin(), text.end()));
        const auto found = shares.find(text);
        if (found == shares.end()) return FALSE;
        EXPECT_EQ(nameSize, 261u);
        for (size_t i = 0; i < found->second.size(); ++i) name[i] = found->second[i];
        return TRUE;
    }
};

TEST(FatVolume, PathsAndAnswers) {
    // One detector serves all rows, so their order matters: "C:\x" asks for the drive and
    // "c:/other" is then answered from memory, whatever the letter's case. A failed answer is
    // remembered too, as G: and g: show. Shares are asked again each time, and FAT32 counts as FAT
    // on a drive but not on a share.
    FakeVolumes volumes;
    volumes.drives = {{"C:\\", "FAT32"}, {"d:\\", "exFAT"}, {"E:\\", "NTFS"}, {"F:\\", "fat12"}};
    volumes.shares = {{u"\\\\srv\\fat\\", u"Fat"}, {u"\\\\srv\\fat32\\", u"FAT32"}};
    struct Case {
        const char* path;
        bool fat;
        std::vector<std::string> asked;
    } cases[] = {
        {"x.txt", false, {}},
        {"\\dir\\x", false, {}},
        {"/dir/x", false, {}},
        {"C:", false, {}},
        {"1:\\x", false, {}},
        {"C:\\x", true, {"C:\\"}},
        {"c:/other", true, {}},  // cached
        {"d:\\x", false, {"d:\\"}},
        {"E:\\x", false, {"E:\\"}},
        {"F:\\x", true, {"F:\\"}},
        {"G:\\x", false, {"G:\\"}},  // the call fails
        {"g:\\y", false, {}},
        {"H:x\\y", false, {"H:\\"}},  // drive-relative: the drive's root
        {"\\\\srv\\fat\\dir\\f", true, {"\\\\srv\\fat\\"}},
        {"//srv/fat", true, {"\\\\srv\\fat\\"}},  // never cached
        {"\\/srv/fat32\\x", false, {"\\\\srv\\fat32\\"}},
        {"\\\\other\\share\\x", false, {"\\\\other\\share\\"}},
        {"\\\\srv", false, {}},
        {"\\\\srv\\", false, {}},
        {"\\\\\\share", false, {}},
    };
    for (const auto& c : cases) {
        // Clears the log but not the detector's memory, so a row lists just the questions it
        // caused itself.
        volumes.asked.clear();
        EXPECT_EQ(volumes.IsFatVolumePath(Bytes(c.path)), c.fat) << c.path;
        EXPECT_EQ(volumes.asked, c.asked) << c.path;
    }
}

// Files are finished on several threads, each asking about its own path: every thread gets the
// drive's answer, and the drive is asked at most once per thread.
TEST(FatVolume, AnswersSeveralThreadsAtOnce) {
    class SharedVolumes : public FatVolumeDetector {
    public:
        // The overrides run on several threads at once, so the counter is atomic; the unguarded
        // vector of FakeVolumes would be a data race here.
        std::atomic<int> asked{0};

    protected:
        BOOL DriveFileSystemName(LPCSTR root, LPSTR name, DWORD) override {
            ++asked;
            if (root[0] != 'C') return FALSE;
            std::string("FAT").copy(name, 3);
            return TRUE;
        }
    } volumes;
    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const bool c = volumes.IsFatVolumePath(Bytes("C:x\\f"));
                const bool d = volumes.IsFatVolumePath(Bytes("D:\\f"));
                // Wrong answers are counted in the threads and judged once, after they have ended.
                if (!c || d) ++wrong;
            }
        });
    }
    // Joining comes before reading the counters and before volumes, which the threads hold by
    // reference, goes out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(volumes.asked.load(), 2);
    // Two drives are in play. Each must be asked at least once, and threads that start together
    // may each ask before an answer is stored, so 2 to 8 calls are accepted.
    EXPECT_LE(volumes.asked.load(), 2 * kThreads);
}

}  // namespace
