// The shared HTTPS client against a loopback server the test trusts: the
// certificates may come as a file or as PEM text, and a reply body longer
// than the request allows ends the exchange as an error.

#include "LoopbackHttpsServer.h"

#include "platform/http/HttpsRequest.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using testing_support::LoopbackHttpsServer;

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HttpsRequestTest, TrustComesFromAFileOrPemTextAndTheBodyLimitHolds) {
    struct Case {
        const char* what;
        bool pemText;
        std::size_t limit;
        bool succeeds;
        const char* error;
    };
    const Case cases[] = {
        {"trusted file, no limit", false, 0, true, nullptr},
        {"trusted PEM text, limit above the body", true, 64, true, nullptr},
        {"body longer than the limit", true, 4, false, "the reply is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempRoot root;
        const auto trust = root.path() / "trust.pem";
        LoopbackHttpsServer server(trust, 200, "package");
        platform::http::HttpsRequest request;
        request.url = server.url("/tour");
        request.method = "GET";
        if (c.pemText) {
            request.trustedCertificates = readText(trust);
            request.trustFile = root.path() / "no-such-file.pem";
        } else {
            request.trustFile = trust;
        }
        request.maximumBodyBytes = c.limit;
        const auto reply = platform::http::perform(request);
        EXPECT_EQ(reply.succeeded(), c.succeeds) << reply.error.value_or("");
        if (c.succeeds) {
            EXPECT_EQ(reply.body, "package");
        }
        if (c.error) {
            EXPECT_EQ(reply.error, c.error);
            EXPECT_TRUE(reply.body.empty());
        }
    }
}

}  // namespace
