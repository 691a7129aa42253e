#pragma once
// A one-request HTTPS server on the loopback interface for tests, with a
// certificate made in the test (OpenSSL) for 127.0.0.1 that only the test
// trusts: it takes one connection, reads one request whole (headers and the
// body its Content-Length announces), answers with the given status and body
// and closes. Every wait is bounded.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

struct ReceivedRequest {
    std::string method;
    std::string target;
    // Names in lower case, as HTTP compares them.
    std::map<std::string, std::string> headers;
    std::string body;
};

class LoopbackHttpsServer {
public:
    // Writes the certificate to `trustFile` (the file a client must trust).
    LoopbackHttpsServer(const std::filesystem::path& trustFile, int status, std::string body);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    std::string url(const std::string& path = "/register") const;
    // The request, once the one connection is over; nothing when none came
    // whole (a client that gave up during the handshake).
    std::optional<ReceivedRequest> received();

private:
    void serve(int status, std::string body);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    void* context_ = nullptr;  // SSL_CTX
    std::optional<ReceivedRequest> received_;
    std::thread thread_;
};

}  // namespace testing_support
