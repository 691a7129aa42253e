#include "platform/showcase/ShowcaseDownload.h"

#include "platform/showcase/ShowcaseProvider.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <mutex>

namespace platform::showcase {
namespace {

constexpr std::size_t kMaximumBytes = 32u << 20;
constexpr long kConnectSeconds = 15;
constexpr long kTransferSeconds = 60;

struct Sink {
    std::string bytes;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t length = size * count;
    if (sink->bytes.size() + length > kMaximumBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->bytes.append(data, length);
    return length;
}

Error transferFailed(std::string why) { return Error(kErrorDomain, kTransferFailed, Value(std::move(why))); }

}  // namespace

std::variant<std::string, Error> ShowcaseDownload::fetch(const ShowcaseSource& source) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The fetch runs on a pooled worker thread that outlives it: the TLS
    // library's state for this thread is given back once the transfer is done.
    const std::unique_ptr<void, void (*)(void*)> threadState(&once, [](void*) { OPENSSL_thread_stop(); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return transferFailed("no transfer could be started");
    Sink sink;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, source.serverURL.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob certificates{};
    if (source.trustedCertificates) {
        certificates.data = const_cast<char*>(source.trustedCertificates->data());
        certificates.len = source.trustedCertificates->size();
        certificates.flags = CURL_BLOB_COPY;
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &certificates);
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaximumBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(handle);
    if (sink.tooLarge) return transferFailed("the package is too large");
    if (result != CURLE_OK) return transferFailed(curl_easy_strerror(result));
    return std::move(sink.bytes);
}

}  // namespace platform::showcase
