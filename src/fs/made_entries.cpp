/*
 * Keeps a journal of what a run creates and plays it backwards to undo the run. Append encodes
 * each entry into a memory buffer, and Spill moves a full buffer to the list's file as one chunk.
 * Remove takes the buffer first, since it holds the newest entries, then the chunks from last to
 * first, and RemoveAll walks each of them from its end. Each chunk holds whole entries, so it can
 * be decoded without its neighbours.
 */
#include "fs/made_entries.h"

#include "fs/file_errors.h"
#include "fs/file_replacement.h"
#include "fs/folder_chain.h"
#include "text/transcode.h"

namespace {

// An entry: its kind (1 byte), the length of its location (4 bytes, least significant first),
// then the location.
constexpr size_t kEntryHead = 5;

// The bytes 2C 01 00 00 give 300. Each byte is widened to unsigned before the shift, as a top byte
// of 0x80 or more would not fit a signed int.
uint32_t GetLength(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// ReadFile may deliver less than asked, so the loop goes on until length is used up. A read of
// zero bytes means the file ended early; without that test the loop would never finish.
bool ReadExactly(const WindowsPlatform::FileWritingPath& file, uint8_t* begin, size_t length) {
    while (length != 0) {
        DWORD got = 0;
        if (!ReadFile(file.Handle(), begin, static_cast<DWORD>(length), &got, nullptr) || got == 0)
            return false;
        begin += got;
        length -= got;
    }
    return true;
}

// Whether a failure to remove says that the entry is not there (any more).
bool IsGone(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

}  // namespace

MadeEntries::MadeEntries(const FileLocation& target, size_t memoryBound)
    : target(target), memoryBound(memoryBound) {}

MadeEntries::~MadeEntries() {
    RemoveListFile();
}

void MadeEntries::Append(uint8_t kind, const FileLocation& location) {
    const ConstByteRange text = location.Range();
    std::lock_guard<std::mutex> lock(mutex);
    recent.push_back(kind);
    for (int shift = 0; shift < 32; shift += 8)
        recent.push_back(static_cast<uint8_t>(text.Length() >> shift));
    recent.insert(recent.end(), text.begin, text.end);
    // Checked only after the whole entry is in, so that no entry is split between two chunks.
    if (recent.size() >= memoryBound) Spill();
}

void MadeEntries::Spill() {
    if (spill.Handle() == nullptr) {
        const FileLocation location = TemporaryBeside(target.Join(CStringRange("made")));
        spill.CreateNew(location, location);
    }
    // A chunk starts where the one before ended: with ends 100 and 250, the second covers bytes
    // 100 to 249. The buffer is cleared last, so a failed write loses no entry and the next Spill
    // writes over the same place.
    const uint64_t start = chunks.empty() ? 0 : chunks.back();
    spill.WriteAt(start, recent.data(), recent.size());
    chunks.push_back(start + recent.size());
    recent.clear();
}

uint64_t MadeEntries::Remove() noexcept {
    std::lock_guard<std::mutex> lock(mutex);
    uint64_t left = 0;
    try {
        FolderChain folders(target);
        RemoveAll(recent, folders, left);
        for (size_t i = chunks.size(); i-- != 0;) {
            const uint64_t begin = i == 0 ? 0 : chunks[i - 1];
            std::vector<uint8_t> bytes(static_cast<size_t>(chunks[i] - begin));
            if (!spill.SeekTo(begin) || !ReadExactly(spill, bytes.data(), bytes.size())) {
                // An unreadable chunk counts as one, however many entries it held.
                ++left;  // what cannot be read cannot be removed
                continue;
            }
            RemoveAll(bytes, folders, left);
        }
    } catch (...) {
        ++left;
    }
    // The list's file lies in the target, which can only be removed once it is empty.
    RemoveListFile();
    // Once the folders' handles are let go.
    try {
        if (targetMade && !RemoveDirectoryW(target.ToWide(248).Begin()) &&
            !IsGone(GetLastError())) {
            ++left;
        }
    } catch (...) {
        ++left;
    }
    targetMade = false;
    recent.clear();
    chunks.clear();
    return left;
}

void MadeEntries::RemoveAll(const std::vector<uint8_t>& bytes, FolderChain& folders,
                            uint64_t& left) noexcept {
    std::vector<size_t> starts;
    // Lengths vary, so entries can be found only from the front: locations of 10 and 20 bytes
    // start at 0 and 15, and the walk stops at 40. The starts are then used in reverse.
    for (size_t at = 0; at + kEntryHead <= bytes.size();
         at += kEntryHead + GetLength(bytes.data() + at + 1)) {
        starts.push_back(at);
    }
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        const uint8_t* at = bytes.data() + *start;
        try {
            const FileLocation location(
                ConstByteRange(at + kEntryHead, at + kEntryHead + GetLength(at + 1)));
            // Never through a link on the way; the folder's own handle is let go first.
            const HANDLE parent = folders.FolderOf(location);
            BOOL removed;
            if (at[0] == kFolder) {
                removed = RemoveDirectoryW(location.ToWide(248).Begin());
            } else if (parent != nullptr) {
                removed = DeleteFileInside(
                    parent, MakeZeroTerminated(TranscodeU8ToU16(location.Name().Range())).Begin());
            } else {
                removed = DeleteFileW(location.ToWide(259).Begin());
            }
            if (!removed && !IsGone(GetLastError())) ++left;
        } catch (const FileIOError& error) {
            // A folder on the way that is gone took the entry with it.
            if (!IsGone(error.Code())) ++left;
        } catch (...) {
            ++left;
        }
    }
}

// Does nothing when no file is open, so the destructor may call it again after Remove.
void MadeEntries::RemoveListFile() noexcept {
    spill.Discard();
}
