// The handle registry.
#include "platform/posix/handles.h"

#include <unistd.h>

#include <mutex>
#include <unordered_set>

namespace PosixFiles {

FileObject::~FileObject() {
    close(fd);
}

SearchObject::~SearchObject() {
    if (directory != nullptr) closedir(directory);
}

namespace {

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<HandleObject*>& Registry() {
    static std::unordered_set<HandleObject*> registry;
    return registry;
}

HandleObject* Lookup(HANDLE handle, HandleObject::Kind kind) {
    auto* object = static_cast<HandleObject*>(handle);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (Registry().count(object) == 0 || object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

}  // namespace

HANDLE Register(HandleObject* object) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(object);
    return object;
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
        std::lock_guard<std::mutex> lock(RegistryMutex());
        if (Registry().count(object) == 0 || object->kind != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        Registry().erase(object);
    }
    delete object;
    return true;
}

}  // namespace PosixFiles
