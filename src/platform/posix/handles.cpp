// The handle registry.
#include "platform/posix/handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PosixFiles {

FileObject::~FileObject() {
    close(fd);
}

SearchObject::~SearchObject() {
    if (directory != nullptr) closedir(directory);
}

namespace {

// Linux grows a process's descriptor table by doubling as descriptors are opened, and where
// threads share it each growth waits for an RCU grace period (4-7 ms in a VM) on the thread that
// opens. An extraction keeps thousands of files open in flight and met those waits on the thread
// that makes the files. The table is grown once here, before main, while the process has one
// thread and growing waits for nothing: kReservedDescriptors slots (at most what the process may
// open), 64 KiB of pointers.
constexpr DWORD kReservedDescriptors = 8192;

struct DescriptorTableReservation {
    DescriptorTableReservation() {
        const DWORD count = std::min(GetOpenFileLimit(), kReservedDescriptors);
        if (count < 2) return;
        // A copy of any open descriptor at the table's last place grows it; the copy goes at once.
        for (int fd = 0; fd <= 2; ++fd) {
            const int copy = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
            if (copy >= 0) {
                close(copy);
                return;
            }
        }
    }
};

const DescriptorTableReservation reservation;

// Held for a few lookups at a time, yet taken on every file call by the extracting thread and
// the flushing one at once: sleeping in the kernel for so short a hold, and waking the sleeper,
// cost the flushing thread a quarter of its time on many small files. A waiter spins briefly
// first, as the holder runs on another core.
class RegistryLock {
public:
    void lock() {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (mutex.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mutex.lock();
    }
    void unlock() {
        mutex.unlock();
    }

private:
    static constexpr int kSpins = 100;
    std::mutex mutex;
};

// The open files with data access, by device and inode.
using FileKey = std::pair<dev_t, ino_t>;

// The registry in parts, each with a lock of its own: a handle is registered in the part its
// address picks, an open file indexed in the part its device and inode pick. One lock for all
// made the threads that read files ahead for an archive wait on each other for most of their
// time, as every call on a handle looks it up.
struct alignas(64) RegistryPart {
    RegistryLock mutex;
    std::unordered_set<HandleObject*> handles;
    std::map<FileKey, std::vector<const FileObject*>> files;
};

constexpr size_t kParts = 64;

RegistryPart& PartAt(uint64_t hash) {
    static RegistryPart parts[kParts];
    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    return parts[(hash * 0x9E3779B97F4A7C15u) >> 58];
}
static_assert(kParts == 64, "PartAt takes the product's top six bits");

RegistryPart& PartOf(const HandleObject* object) {
    return PartAt(reinterpret_cast<uintptr_t>(object));
}

RegistryPart& PartOf(FileKey key) {
    return PartAt(static_cast<uint64_t>(key.first) * 0x100000001B3u ^
                  static_cast<uint64_t>(key.second));
}

bool Conflicts(const FileObject& opening, const FileObject& open) {
    return (opening.canRead && (open.shareMode & FILE_SHARE_READ) == 0) ||
           (opening.canWrite && (open.shareMode & FILE_SHARE_WRITE) == 0) ||
           (open.canRead && (opening.shareMode & FILE_SHARE_READ) == 0) ||
           (open.canWrite && (opening.shareMode & FILE_SHARE_WRITE) == 0);
}

// Drops a closing file from the index.
void Unindex(const FileObject& file) {
    const FileKey key(file.device, file.inode);
    RegistryPart& part = PartOf(key);
    std::lock_guard<RegistryLock> lock(part.mutex);
    const auto entry = part.files.find(key);
    if (entry == part.files.end()) return;
    std::vector<const FileObject*>& opens = entry->second;
    for (auto it = opens.begin(); it != opens.end(); ++it) {
        if (*it == &file) {
            opens.erase(it);
            break;
        }
    }
    if (opens.empty()) part.files.erase(entry);
}

HandleObject* Lookup(HANDLE handle, HandleObject::Kind kind) {
    auto* object = static_cast<HandleObject*>(handle);
    RegistryPart& part = PartOf(object);
    std::lock_guard<RegistryLock> lock(part.mutex);
    if (part.handles.count(object) == 0 || object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

}  // namespace

HANDLE Register(HandleObject* object) {
    RegistryPart& part = PartOf(object);
    std::lock_guard<RegistryLock> lock(part.mutex);
    part.handles.insert(object);
    return object;
}

HANDLE RegisterFile(FileObject* object) {
    if (object->HasDataAccess()) {
        // Checked and indexed in one hold; the handle is registered after, before anyone has it.
        const FileKey key(object->device, object->inode);
        RegistryPart& part = PartOf(key);
        std::lock_guard<RegistryLock> lock(part.mutex);
        std::vector<const FileObject*>& opens = part.files[key];
        bool refused = false;
        for (const FileObject* open : opens) refused = refused || Conflicts(*object, *open);
        if (refused) {
            delete object;
            SetLastError(ERROR_SHARING_VIOLATION);
            return nullptr;
        }
        opens.push_back(object);
    }
    return Register(object);
}

bool SharesDeletion(dev_t device, ino_t inode) {
    const FileKey key(device, inode);
    RegistryPart& part = PartOf(key);
    std::lock_guard<RegistryLock> lock(part.mutex);
    const auto entry = part.files.find(key);
    if (entry == part.files.end()) return true;
    for (const FileObject* open : entry->second) {
        if ((open->shareMode & FILE_SHARE_DELETE) == 0) return false;
    }
    return true;
}

bool IsHeldOpen(dev_t device, ino_t inode) {
    const FileKey key(device, inode);
    RegistryPart& part = PartOf(key);
    std::lock_guard<RegistryLock> lock(part.mutex);
    return part.files.count(key) != 0;
}

FileObject* FindFile(HANDLE handle) {
    return static_cast<FileObject*>(Lookup(handle, HandleObject::Kind::File));
}

SearchObject* FindSearch(HANDLE handle) {
    return static_cast<SearchObject*>(Lookup(handle, HandleObject::Kind::Search));
}

bool Release(HANDLE handle, HandleObject::Kind kind) {
    auto* object = static_cast<HandleObject*>(handle);
    {
        RegistryPart& part = PartOf(object);
        std::lock_guard<RegistryLock> lock(part.mutex);
        if (part.handles.count(object) == 0 || object->kind != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        part.handles.erase(object);
    }
    if (kind == HandleObject::Kind::File) Unindex(*static_cast<FileObject*>(object));
    delete object;
    return true;
}

}  // namespace PosixFiles
