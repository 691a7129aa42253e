/*
 * Turns the service facts into one bounded GET and gives back either the body or a kTransferFailed
 * error. The body is not checked against the digest here; ShowcaseAssetStore::install() does that.
 */
#include "platform/showcase/ShowcaseDownload.h"

#include "platform/http/HttpsRequest.h"
#include "platform/showcase/ShowcaseProvider.h"

#include <fmt/format.h>

namespace platform::showcase {
namespace {

constexpr std::size_t kMaximumBytes = 32u << 20;
constexpr std::chrono::seconds kConnectTime{15};
constexpr std::chrono::seconds kTransferTime{60};

Error transferFailed(std::string why) { return Error(kErrorDomain, kTransferFailed, Value(std::move(why))); }

}  // namespace

std::variant<std::string, Error> ShowcaseDownload::fetch(const ShowcaseSource& source) {
    http::HttpsRequest request;
    request.url = source.serverURL;
    request.method = "GET";
    request.timeout = kTransferTime;
    request.connectTimeout = kConnectTime;
    request.trustedCertificates = source.trustedCertificates;
    request.maximumBodyBytes = kMaximumBytes;
    http::HttpsReply reply = http::perform(request);
    if (reply.error) return transferFailed(*reply.error);
    if (!reply.succeeded()) return transferFailed(fmt::format("the server answered {}", reply.status));
    // The explicit move matters: a member of a local is not moved implicitly on return, so up to
    // 32 MiB would be copied.
    return std::move(reply.body);
}

}  // namespace platform::showcase
