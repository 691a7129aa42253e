#pragma once
// libcurl, loaded when the first request is made rather than when the program
// starts. Linked in, libcurl and what it pulls in (a second TLS library,
// Kerberos, LDAP, SSH, ...) add some ten milliseconds to the start of every
// process that might send a request, and the setup application sends none
// before its first window. Only the functions the requests use are looked up.
// Any thread may call.

#include <curl/curl.h>

namespace platform::http {

struct CurlLibrary {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

    // The library, loaded and globally initialised by the first call; null
    // when it cannot be loaded or lacks one of the functions.
    static const CurlLibrary* shared();
};

}  // namespace platform::http
