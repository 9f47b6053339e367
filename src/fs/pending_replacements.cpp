/*
 * Collects new file contents in temporaries beside their targets, then swaps them in one after the
 * other. Create makes a temporary and lists it with its target; the list is one continuous run of
 * bytes whose first part may have been spilled to a file while the rest is in memory. Commit reads
 * it from the front and counts in placed how many entries are done. RemoveFrom uses that count to
 * delete just the temporaries that were not put in place.
 */
#include "fs/pending_replacements.h"

#include "fs/file_errors.h"
#include "fs/file_replacement.h"
#include "text/transcode.h"

namespace {

// An entry: the two lengths (4 bytes each, least significant first), then the two texts.
constexpr size_t kEntryHead = 8;

void PutLength(std::vector<uint8_t>& out, size_t length) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
}

uint32_t GetLength(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

WideString NameInside(const FileLocation& location) {
    return MakeZeroTerminated(TranscodeU8ToU16(location.Name().Range()));
}

// Goes on from the file pointer, so consecutive calls read consecutive parts. An early end of the
// file is raised as an error, because the list promised more bytes.
void ReadExactly(const WindowsPlatform::FileWritingPath& file, uint8_t* begin, size_t length) {
    while (length != 0) {
        DWORD got = 0;
        if (!ReadFile(file.Handle(), begin, static_cast<DWORD>(length), &got, nullptr)) {
            RaiseReadError(file.Location(), GetLastError());
        }
        if (got == 0) RaiseReadError(file.Location(), ERROR_HANDLE_EOF);
        begin += got;
        length -= got;
    }
}

}  // namespace

PendingReplacements::PendingReplacements(const FileLocation& spillFolder, size_t memoryBound)
    : spillFolder(spillFolder), memoryBound(memoryBound) {}

// After a complete Commit placed equals count, so no temporary is touched and only the list's file
// goes.
PendingReplacements::~PendingReplacements() {
    InterruptHold hold;
    RemoveFrom(placed);
}

std::unique_ptr<WindowsPlatform::FileWritingPath> PendingReplacements::Create(
    const FileLocation& target, HANDLE folder) {
    const FileLocation temporary = TemporaryBeside(target);
    auto file = std::make_unique<WindowsPlatform::FileWritingPath>();
    // Made and listed as one step: an interrupt between the two would leave the file behind.
    InterruptHold hold;
    {
        // Holds on several threads do not keep one another out.
        std::lock_guard<std::mutex> lock(listMutex);
        // Set up once, before the first temporary exists. The lambda reads placed when it runs, so
        // it leaves out entries committed by then.
        if (!cleanup) cleanup.emplace([this] { RemoveFrom(placed); });
    }
    file->CreateNew(temporary, target, folder);
    try {
        std::lock_guard<std::mutex> lock(listMutex);
        Append(target, temporary);
    } catch (...) {
        // The file's Location() names the target, so Discard would delete the target itself; the
        // temporary is therefore closed and deleted by its own path.
        file->Close();
        DeleteFileW(temporary.ToWide(259).Begin());
        throw;
    }
    return file;
}

// The caller holds listMutex. Texts of 10 and 20 bytes take 8 + 10 + 20 = 38 bytes.
void PendingReplacements::Append(const FileLocation& target, const FileLocation& temporary) {
    const ConstByteRange a = target.Range();
    const ConstByteRange b = temporary.Range();
    PutLength(recent, a.Length());
    PutLength(recent, b.Length());
    recent.insert(recent.end(), a.begin, a.end);
    recent.insert(recent.end(), b.begin, b.end);
    ++count;
    if (recent.size() >= memoryBound) Spill();
}

void PendingReplacements::Spill() {
    if (spill.Handle() == nullptr) {
        spillLocation = TemporaryBeside(spillFolder.Join(CStringRange("replacements")));
        spill.CreateNew(spillLocation, spillLocation);
    }
    // spilled moves on only after the write succeeded; until then the entries stay in memory and a
    // later Spill writes at the same position.
    spill.WriteAt(spilled, recent.data(), recent.size());
    spilled += recent.size();
    recent.clear();
}

// position counts through the file and on into memory: with spilled at 1000, position 1000 is
// offset 0 of recent. Spill moves whole entries only, so none straddles the border. Returns false
// at the end of the list.
bool PendingReplacements::Read(uint64_t& position, Entry& entry) {
    uint8_t head[kEntryHead];
    ByteString a;
    ByteString b;
    if (position < spilled) {
        if (!spill.SeekTo(position)) RaiseReadError(spillLocation, GetLastError());
        ReadExactly(spill, head, kEntryHead);
        std::vector<uint8_t> texts(size_t{GetLength(head)} + GetLength(head + 4));
        ReadExactly(spill, texts.data(), texts.size());
        const uint8_t* split = texts.data() + GetLength(head);
        a = ByteString(ConstByteRange(texts.data(), split));
        b = ByteString(ConstByteRange(split, texts.data() + texts.size()));
        position += kEntryHead + texts.size();
    } else {
        const size_t offset = static_cast<size_t>(position - spilled);
        if (offset >= recent.size()) return false;
        const uint8_t* at = recent.data() + offset;
        const uint8_t* split = at + kEntryHead + GetLength(at);
        const uint8_t* end = split + GetLength(at + 4);
        a = ByteString(ConstByteRange(at + kEntryHead, split));
        b = ByteString(ConstByteRange(split, end));
        position += static_cast<uint64_t>(end - at);
    }
    entry.target = FileLocation(a);
    entry.temporary = FileLocation(b);
    return true;
}

void PendingReplacements::Put(const Entry& entry, HANDLE folder) {
    const BOOL replaced = folder != nullptr
                              ? ReplaceFileKeeping(folder, NameInside(entry.target).Begin(),
                                                   NameInside(entry.temporary).Begin())
                              : ReplaceFileKeeping(nullptr, entry.target.ToWide(259).Begin(),
                                                   entry.temporary.ToWide(259).Begin());
    if (replaced) return;
    // Kept before MoveFileExW can overwrite it; if the move fails too, the first error is the one
    // raised.
    const DWORD code = GetLastError();
    // A target removed meanwhile is made anew.
    if (code == ERROR_FILE_NOT_FOUND &&
        MoveFileExW(entry.temporary.ToWide(259).Begin(), entry.target.ToWide(259).Begin(),
                    MOVEFILE_WRITE_THROUGH)) {
        return;
    }
    RaisePathError(entry.target, code);
}

// Flushes a folder once for each run of consecutive entries sharing it: for a\1, a\2, b\3, a is
// flushed before b\3 is placed and b after the loop.
void PendingReplacements::Commit(FolderChain& folders) {
    uint64_t position = 0;
    ByteString lastParent;
    HANDLE lastFolder = nullptr;
    const auto flush = [&] {
        if (lastFolder != nullptr && !FlushFolder(lastFolder)) {
            RaiseFlushError(FileLocation(lastParent), GetLastError());
        }
    };
    // An interrupt waits for the last file: no run ends with some targets new and the rest old.
    InterruptHold hold;
    for (;;) {
        Entry entry;
        if (!Read(position, entry)) break;
        const ByteString parent = entry.target.Parent().Text();
        if (!EqualBytes(parent.Range(), lastParent.Range())) {
            // Must come before FolderOf, whose next call may invalidate the handle kept in
            // lastFolder.
            flush();
            lastFolder = nullptr;
        }
        const HANDLE folder = folders.FolderOf(entry.target);
        Put(entry, folder);
        // Counted only after Put succeeded. If Put raises, this entry and the later ones still
        // count as temporaries to delete.
        ++placed;
        lastParent = parent;
        lastFolder = folder;
    }
    flush();
}

// Runs once, whichever caller comes first. Entries can be reached only by reading from the front,
// so the first ones are read and skipped: with first 2 and count 5, indexes 0 and 1 are passed
// over and 2 to 4 deleted.
void PendingReplacements::RemoveFrom(uint64_t first) noexcept {
    if (removed) return;
    removed = true;
    try {
        uint64_t position = 0;
        Entry entry;
        for (uint64_t index = 0; first < count && Read(position, entry); ++index) {
            if (index >= first) DeleteFileW(entry.temporary.ToWide(259).Begin());
        }
    } catch (...) {
        // What cannot be read or named cannot be removed; the rest has been.
    }
    spill.Discard();
}
