#pragma once
// One HTTPS request and its reply, over libcurl. Only "https" URLs are sent;
// the server's certificate must chain to a trusted certificate and name the
// host, and redirects are not followed. Anything else is an error, and a
// reply whose status is not 2xx is reported with its status so the caller
// can treat it as the failure it is.
//
// send() returns at once and calls the completion exactly once, on a global
// queue, never on the calling thread; perform() is the same work, blocking
// (never on the main thread).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// The system's trusted certificates (the ca-certificates bundle).
inline constexpr const char* kSystemTrustFile = "/etc/ssl/certs/ca-certificates.crt";

struct HttpsRequest {
    std::string url;
    std::string method = "POST";
    // In order; each sent as "Name: value".
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{30000};
    // Zero: libcurl's own bound on setting up the connection.
    std::chrono::milliseconds connectTimeout{0};
    // The certificates the server's chain must end in: the PEM text when
    // given, else the file.
    std::filesystem::path trustFile = kSystemTrustFile;
    std::optional<std::string> trustedCertificates;
    // A reply body longer than this ends the exchange with an error; zero:
    // no limit.
    std::size_t maximumBodyBytes = 0;
};

struct HttpsReply {
    long status = 0;
    std::string body;
    // Set when the exchange failed (refused URL, connection, certificate,
    // time-out); the status is 0 then.
    std::optional<std::string> error;

    bool succeeded() const { return !error && status >= 200 && status < 300; }
};

// Whether `url` is an https URL with a host.
bool isHttpsURL(std::string_view url);
// The host of an http(s) URL; empty when it has none.
std::string hostOfURL(std::string_view url);

HttpsReply perform(const HttpsRequest& request);
void send(HttpsRequest request, std::function<void(HttpsReply)> completion);

}  // namespace platform::http
