#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

namespace platform::http {
namespace {

// The library's stable name since its version 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const CurlLibrary* load() {
    // Kept loaded for the rest of the process: transfers may run at any time.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlLibrary curl;
    const bool complete = lookUp(library, "curl_global_init", curl.globalInit) &&
                          lookUp(library, "curl_easy_init", curl.easyInit) &&
                          lookUp(library, "curl_easy_setopt", curl.easySetopt) &&
                          lookUp(library, "curl_easy_perform", curl.easyPerform) &&
                          lookUp(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                          lookUp(library, "curl_easy_cleanup", curl.easyCleanup) &&
                          lookUp(library, "curl_easy_strerror", curl.easyStrerror) &&
                          lookUp(library, "curl_slist_append", curl.slistAppend) &&
                          lookUp(library, "curl_slist_free_all", curl.slistFreeAll);
    if (!complete || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* CurlLibrary::shared() {
    static const CurlLibrary* const loaded = load();
    return loaded;
}

}  // namespace platform::http
