#pragma once
// A function of a library loaded on first use (dlopen), looked up under its
// name and typed as its own declaration.

#include <dlfcn.h>

namespace platform {

template <typename Function>
bool lookUpLibrarySymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace platform
