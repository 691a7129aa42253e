/*
 * Runs one HTTPS request through libcurl and turns the outcome into an HttpsReply. send() queues
 * perform() on a worker, and perform() wraps exchange(), which checks the URL, gets the function
 * table, sets up a handle and runs the transfer while appendBody() collects the reply. The handle
 * and the header list are freed when exchange() returns, before perform() gives back the thread's
 * TLS state.
 */
#include "platform/http/HttpsRequest.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/http/CurlLibrary.h"

#include <openssl/crypto.h>

#include <memory>

namespace platform::http {
namespace {

// The reply body so far, and the most it may grow to (zero: no limit).
struct BodySink {
    std::string& body;
    std::size_t maximum;
    bool tooLarge = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const std::size_t length = size * count;
    // A body of exactly the maximum is accepted: with a maximum of 1000 and 900 bytes held, a
    // chunk of 100 is appended, while one of 101 sets tooLarge. The flag lets exchange() name the
    // cause, which libcurl itself reports only as a write error.
    if (sink->maximum && sink->body.size() + length > sink->maximum) {
        sink->tooLarge = true;
        return 0;  // libcurl ends the transfer
    }
    sink->body.append(data, length);
    return length;
}

// Both deleters use shared() without a null check, since a handle or list can exist only after it
// has returned a table.
struct CurlDeleter {
    void operator()(CURL* handle) const { CurlLibrary::shared()->easyCleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { CurlLibrary::shared()->slistFreeAll(list); }
};

}  // namespace

bool isHttpsURL(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
    }
    return !hostOfURL(url).empty();
}

std::string hostOfURL(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(1, rest.find(']') - 1));
    return std::string(rest.substr(0, rest.find(':')));
}

namespace {

HttpsReply exchange(const HttpsRequest& request) {
    HttpsReply reply;
    if (!isHttpsURL(request.url)) {
        reply.error = "refused: not an https URL";
        return reply;
    }
    const CurlLibrary* api = CurlLibrary::shared();
    if (!api) {
        reply.error = "could not load the HTTPS library";
        return reply;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(api->easyInit());
    if (!curl) {
        reply.error = "could not start a request";
        return reply;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    // slistAppend returns the head of the list, normally the pointer it was given. Releasing that
    // pointer first keeps reset() from freeing the list it is about to own.
    for (const auto& [name, value] : request.headers)
        headers.reset(api->slistAppend(headers.release(), (name + ": " + value).c_str()));
    // No "Expect: 100-continue" round trip before the body.
    headers.reset(api->slistAppend(headers.release(), "Expect:"));

    CURL* h = curl.get();
    api->easySetopt(h, CURLOPT_URL, request.url.c_str());
    api->easySetopt(h, CURLOPT_PROTOCOLS_STR, "https");
    api->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A 3xx reply therefore comes back with its own status and no error, and succeeded() is false
    // for it.
    api->easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    api->easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string trust = request.trustFile.string();
    curl_blob certificates{};
    if (request.trustedCertificates) {
        certificates.data = const_cast<char*>(request.trustedCertificates->data());
        certificates.len = request.trustedCertificates->size();
        certificates.flags = CURL_BLOB_COPY;
        api->easySetopt(h, CURLOPT_CAINFO_BLOB, &certificates);
    } else {
        api->easySetopt(h, CURLOPT_CAINFO, trust.c_str());
    }
    // Without a certificate directory, only the blob or file chosen above supplies trusted
    // certificates.
    api->easySetopt(h, CURLOPT_CAPATH, nullptr);
    api->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    api->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    api->easySetopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST") {
        api->easySetopt(h, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes, so request.body must stay
        // unchanged until easyPerform returns. The explicit size below lets the body contain zero
        // bytes.
        api->easySetopt(h, CURLOPT_POSTFIELDS, request.body.data());
        api->easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    api->easySetopt(h, CURLOPT_HTTPHEADER, headers.get());
    api->easySetopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
    BodySink sink{reply.body, request.maximumBodyBytes};
    api->easySetopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = api->easyPerform(h);
    if (code != CURLE_OK) {
        reply.error = sink.tooLarge ? "the reply is too large" : api->easyStrerror(code);
        reply.body.clear();
        return reply;
    }
    api->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace

HttpsReply perform(const HttpsRequest& request) {
    HttpsReply reply = exchange(request);
    // Requests run on pooled worker threads that outlive them: the TLS
    // library's state for this thread is given back once the transfer is done.
    OPENSSL_thread_stop();
    return reply;
}

void send(HttpsRequest request, std::function<void(HttpsReply)> completion) {
    // The queued lambda owns both the request and the completion, so nothing of the caller's has
    // to outlive send(). The completion runs on the same worker, after perform() has returned.
    DispatchQueue::global(QoS::Utility)->async([request = std::move(request), completion = std::move(completion)] {
        completion(perform(request));
    });
}

}  // namespace platform::http
