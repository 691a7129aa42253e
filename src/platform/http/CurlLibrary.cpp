/*
 * Opens libcurl at run time and fills one static table with its functions. Callers go through
 * shared(), whose static local runs load() on the first call and remembers the outcome, null
 * included, so a failed load is not tried again.
 */
#include "platform/http/CurlLibrary.h"

#include "platform/foundation/LibrarySymbol.h"

#include <dlfcn.h>

namespace platform::http {
namespace {

// The library's stable name since its version 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

const CurlLibrary* load() {
    // Kept loaded for the rest of the process: transfers may run at any time.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlLibrary curl;
    // The chain stops at the first name that is not found. The table is handed out only when
    // complete, so callers need not check single pointers.
    const bool complete = lookUpLibrarySymbol(library, "curl_global_init", curl.globalInit) &&
                          lookUpLibrarySymbol(library, "curl_easy_init", curl.easyInit) &&
                          lookUpLibrarySymbol(library, "curl_easy_setopt", curl.easySetopt) &&
                          lookUpLibrarySymbol(library, "curl_easy_perform", curl.easyPerform) &&
                          lookUpLibrarySymbol(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                          lookUpLibrarySymbol(library, "curl_easy_cleanup", curl.easyCleanup) &&
                          lookUpLibrarySymbol(library, "curl_easy_strerror", curl.easyStrerror) &&
                          lookUpLibrarySymbol(library, "curl_slist_append", curl.slistAppend) &&
                          lookUpLibrarySymbol(library, "curl_slist_free_all", curl.slistFreeAll);
    // Global initialisation has to succeed before the first easy handle is made.
    if (!complete || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* CurlLibrary::shared() {
    static const CurlLibrary* const loaded = load();
    return loaded;
}

}  // namespace platform::http
