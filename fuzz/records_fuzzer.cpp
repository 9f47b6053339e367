// Extracts each input as an archive (record stream or container) into a fresh directory, then
// checks that nothing was written beside it and removes it. Every process works under a parent
// directory of its own, so parallel runs cannot see each other's files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/archive_extractor.h"
#include "errors/format_error.h"
#include "fs/file_errors.h"
#include "fs/file_location.h"
#include "fuzz_support.h"
#include "streams/compressed_file.h"
#include "streams/zlib_filter.h"
#include "support/memory_reader.h"
#include "text/character_set_result.h"

namespace fs = std::filesystem;

namespace {

// Keeps a container from filling the disk: at most this many bytes come out of it.
constexpr uint64_t kByteLimit = uint64_t{1} << 20;

fs::path parent;

void RemoveParent() {
    std::error_code ignored;
    fs::remove_all(parent, ignored);
}

void RemoveTree(const fs::path& path) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    parent = fs::temp_directory_path() / ("qz-fuzz-records-" + std::to_string(getpid()));
    fs::remove_all(parent);
    fs::create_directories(parent);
    std::atexit(RemoveParent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path target = parent / "target";
    fs::create_directory(target);
    const std::u8string text = target.u8string();
    const FileLocation location(
        ConstByteRange(reinterpret_cast<const uint8_t*>(text.data()),
                       reinterpret_cast<const uint8_t*>(text.data() + text.size())));
    MemoryReader reader(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ExtractRecords(reader, location, kByteLimit);
    } catch (const FormatError&) {
    } catch (const NoMoreData&) {
    } catch (const ZlibError&) {
    } catch (const UntrustedByteLimitExceeded&) {
    } catch (const FileIOError&) {
        // an entry that cannot be created where an earlier one stands
    } catch (const IllegalFileName&) {
    } catch (const IllegalFileNameReserved&) {
    } catch (const ICUResult&) {
        // a name marked as UTF-8 that is not
    } catch (const std::exception& failure) {
        Unexpected(failure);
    }

    for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
        if (entry.path() != target)
            Fault(("written outside the target: " + entry.path().string()).c_str());
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(target)) {
        if (!entry.is_regular_file() && !entry.is_directory()) {
            Fault(("neither file nor directory: " + entry.path().string()).c_str());
        }
    }
    RemoveTree(target);
    return 0;
}
