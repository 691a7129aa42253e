/*
 * Reads the service facts and lets them through only when each part has the expected form: an
 * https address, a 64-digit digest and, if given, PEM certificates. The first part that fails ends
 * the reading with a kNotConfigured error naming it.
 */
#include "platform/showcase/ShowcaseSource.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sha256.h"
#include "platform/fs/Root.h"
#include "platform/fs/TrustedFile.h"
#include "platform/showcase/ShowcaseProvider.h"


#include <algorithm>
#include <cctype>

namespace platform::showcase {
namespace {

Error notConfigured(std::string why) { return Error(kErrorDomain, kNotConfigured, Value(std::move(why))); }

// The characters are taken as unsigned char because isxdigit and tolower are undefined for
// negative values other than EOF.
bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The pointer leads into `facts`, which must outlive its use; null stands for a missing key or a
// value that is not text.
const std::string* stringAt(const Value& facts, std::string_view key) {
    const Value* value = facts.find(key);
    return value ? value->stringValue() : nullptr;
}

}  // namespace

std::variant<ShowcaseSource, Error> ShowcaseSource::read() {
    fs::TrustedFile::Refusal refusal{};
    const auto text = fs::TrustedFile::read(fs::underRoot(kServiceFile), &refusal);
    if (!text) return notConfigured("service facts not read: " + std::string(fs::TrustedFile::describe(refusal)));
    const auto facts = plist::parse(*text);
    if (!facts) return notConfigured("service facts are not a property list");
    ShowcaseSource source;
    const std::string* url = stringAt(*facts, "ServerURL");
    if (!url || !lowercase(*url).starts_with("https://")) return notConfigured("no https server");
    source.serverURL = *url;
    const std::string* digest = stringAt(*facts, "PackageDigest");
    if (!digest || !isHexDigest(*digest)) return notConfigured("no SHA-256 package digest");
    // Lowered to match sha256Hex(), since the store compares the two digests as plain strings.
    source.packageDigest = lowercase(*digest);
    if (const std::string* certificates = stringAt(*facts, "TrustedCertificates")) {
        if (certificates->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return notConfigured("trusted certificates are not PEM");
        source.trustedCertificates = *certificates;
    }
    return source;
}

// The qualification is needed: an unqualified call would find this function itself and recurse.
std::string sha256Hex(std::string_view bytes) { return platform::sha256Hex(bytes); }

}  // namespace platform::showcase
