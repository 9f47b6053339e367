// Names what a call throws, for tables of cases that expect either a result or a failure.
#pragma once

#include <string>
#include <typeinfo>

#include "base/debuggable_exception.h"

// "throws class X" for a DebuggableException X thrown by fn, else fn's result.
template <typename Fn>
std::string ResultOrThrown(Fn&& fn) {
    try {
        return fn();
    } catch (const DebuggableException& e) {
        return std::string("throws ") + TypeName(typeid(e));
    }
}
