/*
 * Serves one HTTPS exchange on a thread of its own, with a key and a self-signed certificate made
 * for each server object. The constructor writes the certificate out, listens on a port the system
 * picks, and then starts the thread, so a client may connect as soon as it returns. The thread
 * feeds what it reads to the parser until a request is whole, stores it and replies. Reading the
 * stored request and destroying the server both join the thread first, which is the only
 * synchronization.
 */
#include "LoopbackHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

EVP_PKEY* makeKey() { return EVP_EC_gen("P-256"); }

// The caller owns the result and keeps ownership of the key.
X509* makeCertificate(EVP_PKEY* key) {
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starts a minute back, so a small difference in time does not make it not yet valid; it ends
    // in an hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against the alternative name, and CA:TRUE lets the certificate
    // act as its own trust anchor.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, extension, -1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    // Signed last, because the signature covers all fields set above.
    X509_sign(cert, key, EVP_sha256());
    return cert;
}

// Takes unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Parses what came so far; nothing until the request is whole.
std::optional<ReceivedRequest> parse(const std::string& data) {
    const auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    ReceivedRequest request;
    std::size_t line = 0;
    bool first = true;
    while (line < end) {
        // Always found: the last header line ends at the blank line's own CRLF, after which line
        // is end + 2 and the loop stops.
        const auto next = data.find("\r\n", line);
        const std::string text = data.substr(line, next - line);
        line = next + 2;
        if (first) {
            first = false;
            const auto space = text.find(' ');
            request.method = text.substr(0, space);
            // For "GET /tour HTTP/1.1" the spaces are at 3 and 9, so 9 - 3 - 1 = 5 characters are
            // taken: "/tour".
            request.target = text.substr(space + 1, text.find(' ', space + 1) - space - 1);
            continue;
        }
        // Only the first colon splits, so a Host value keeps its port.
        const auto colon = text.find(':');
        std::string value = text.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[lower(text.substr(0, colon))] = value;
    }
    const auto length = request.headers.find("content-length");
    const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
    // The 4 is the blank line's CRLF CRLF. With end at 50 and a body of 7, 61 bytes must be there.
    if (data.size() < end + 4 + wanted) return std::nullopt;
    request.body = data.substr(end + 4, wanted);
    return request;
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const std::filesystem::path& trustFile, int status, std::string body) {
    EVP_PKEY* key = makeKey();
    X509* cert = makeCertificate(key);
    if (FILE* file = std::fopen(trustFile.c_str(), "w")) {
        PEM_write_X509(file, cert);
        std::fclose(file);
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds its own references to both, so these calls drop only the local ones.
    X509_free(cert);
    EVP_PKEY_free(key);
    context_ = context;

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system for a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Last step, because the thread uses the context and the listener.
    thread_ = std::thread([this, status, body = std::move(body)] {
        // A client that stops reading a long reply closes its end: the write
        // then fails here instead of ending the whole test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        serve(status, body);
    });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    // The thread may still be using the listener and the context, so it must end before they are
    // released.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string LoopbackHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::optional<ReceivedRequest> LoopbackHttpsServer::received() {
    // A second call finds the thread joined and returns the same result.
    if (thread_.joinable()) thread_.join();
    return received_;
}

void LoopbackHttpsServer::serve(int status, std::string body) {
    pollfd waiting{listener_, POLLIN, 0};
    // With no client within ten seconds the thread ends and no request is stored.
    if (::poll(&waiting, 1, 10000) != 1) return;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    timeval limit{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) == 1) {
        std::string data;
        char buffer[4096];
        // Parses everything from the start after each read, since a request may arrive in pieces.
        while (!(received_ = parse(data))) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0) break;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    // SSL_set_fd leaves the socket with the caller, so it is closed separately.
    SSL_free(ssl);
    ::close(connection);
}

}  // namespace testing_support
