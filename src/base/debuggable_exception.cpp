#include "base/debuggable_exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <typeindex>

const char* TypeName(const std::type_info& type) noexcept {
    static std::mutex lock;
    static std::map<std::type_index, std::string> names;
    try {
        std::lock_guard<std::mutex> guard(lock);
        auto found = names.find(type);
        if (found == names.end()) {
            // g++ and mingw-w64 both mangle by the Itanium rules; demangle and add the word the
            // Windows run time puts in front of a class name.
            int status = 0;
            char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
            std::string name = "class ";
            name += (status == 0 && demangled != nullptr) ? demangled : type.name();
            std::free(demangled);
            found = names.emplace(type, std::move(name)).first;
        }
        return found->second.c_str();
    } catch (...) {
        return type.name();
    }
}

const char* DebuggableException::what() const noexcept {
    return TypeName(typeid(*this));
}

ConstByteRange DebuggableException::Message() const noexcept {
    return CStringRange(TypeName(typeid(*this)));
}
