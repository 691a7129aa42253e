/*
 * Answers the retail questions from a property list that is read afresh for each one, so a change
 * to the file shows at the next call. The queries go through contents(), which turns a missing,
 * refused or malformed file into nothing, and each caller then gives its own negative or empty
 * answer. Downloading also reads the package and compares its digest before recording an install.
 * Starting the enrollment does not consult the file.
 */
#include "platform/services/platformd/RetailDemoStandIn.h"

#include "platform/actions/ActionLog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sha256.h"
#include "platform/fs/Root.h"
#include "platform/retail/RetailDemoBusNames.h"

#include <fmt/format.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

namespace platform::services::platformd {

using namespace platform::retail;

namespace {

// A key that is absent and a key whose value is not a boolean are treated alike: both give
// `otherwise`.
bool flag(const Value& all, const char* key, bool otherwise = false) {
    const Value* value = all.find(key);
    auto answer = value ? value->boolValue() : std::nullopt;
    return answer.value_or(otherwise);
}

// The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides. For
// equal sizes its running time does not depend on where the texts differ, which suits comparing
// secret codes.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string lowercase(std::string text) {
    // The parameter is unsigned char because passing a negative char to std::tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

RetailDemoStandIn::RetailDemoStandIn(fs::TrustedFile::OwnerCheck owner) : owner_(std::move(owner)) {}

std::filesystem::path RetailDemoStandIn::filePath() { return fs::underRoot("/var/lib/arvenel/services/retail.plist"); }

std::filesystem::path RetailDemoStandIn::packagePath() {
    return fs::underRoot("/var/lib/arvenel/retail/DemoPackage.pkg");
}

std::optional<Value> RetailDemoStandIn::contents() const {
    auto refusal = fs::TrustedFile::Refusal::Unreadable;
    auto text = fs::TrustedFile::read(filePath(), &refusal, owner_);
    if (!text) {
        // A missing file is an ordinary state and stays out of the log; the other refusals are
        // logged. Callers see nothing in either case.
        if (refusal != fs::TrustedFile::Refusal::Missing)
            log_.write(log::Level::Error,
                       fmt::format("Refusing the retail-demonstration file: it is {}", fs::TrustedFile::describe(refusal)));
        return std::nullopt;
    }
    auto parsed = plist::parse(*text);
    if (!parsed || !parsed->isDictionary()) {
        log_.write(log::Level::Error, "The retail-demonstration file is not a property-list dictionary");
        return std::nullopt;
    }
    return parsed;
}

RetailDemoStandIn::Status RetailDemoStandIn::status() const {
    auto all = contents();
    if (!all) return {};
    // A readable file is enough for credentials to be offered, even if it lists none. The download
    // is offered unless the file says otherwise.
    return {true, flag(*all, "OffersDownload", true)};
}

bool RetailDemoStandIn::isDeviceEnrolled() const {
    auto all = contents();
    return all && flag(*all, "Enrolled");
}

RetailDemoStandIn::Validation RetailDemoStandIn::validateCode(const Secret& code) const {
    auto all = contents();
    if (!all) return {};
    Validation validation;
    validation.skipCodeEntry = flag(*all, "SkipCodeEntry");
    if (const Value* codes = all->find("AcceptedCodes"); codes && codes->arrayValue()) {
        // The loop goes on after a match, so the number of entries visited does not tell which
        // code matched. Entries that are not text are skipped.
        for (const Value& accepted : *codes->arrayValue())
            if (accepted.stringValue() && sameText(*accepted.stringValue(), code.reveal())) validation.accepted = true;
    }
    // Never the code itself.
    log_.write(log::Level::Default, fmt::format("A demonstration code was {}", validation.accepted ? "accepted" : "refused"));
    return validation;
}

bool RetailDemoStandIn::downloadPackage() const {
    auto all = contents();
    // Uses the same default as status(), so a file without the key both offers the download and
    // allows it.
    if (!all || !flag(*all, "OffersDownload", true)) return false;
    if (flag(*all, "DownloadFails")) {
        log_.write(log::Level::Error, "The demonstration package could not be downloaded");
        return false;
    }
    const Value* expected = all->find("PackageSHA256");
    auto refusal = fs::TrustedFile::Refusal::Unreadable;
    // The package passes the same owner check as the property list. Its bytes are held in memory,
    // and the digest below is taken from those bytes, not from a second read.
    auto package = fs::TrustedFile::read(packagePath(), &refusal, owner_);
    if (!package) {
        log_.write(log::Level::Error, fmt::format("The demonstration package is {}", fs::TrustedFile::describe(refusal)));
        return false;
    }
    const std::string digest = sha256Hex(*package);
    // A missing or non-text digest refuses the package, so it cannot pass unchecked. The expected
    // text is lowercased first, so a file that writes \"AB12...\" matches a computed \"ab12...\".
    if (!expected || !expected->stringValue() || lowercase(*expected->stringValue()) != digest) {
        log_.write(log::Level::Error, "Refusing the demonstration package: its digest is not the one the service holds");
        return false;
    }
    // Reached only after the digest has matched, so a failed attempt leaves no install record.
    actions::ActionLog::record("retailPackageInstall",
                               {{"package", Value(packagePath().filename().string())}, {"sha256", Value(digest)}});
    log_.write(log::Level::Default, "The demonstration package was checked and installed");
    return true;
}

Value RetailDemoStandIn::credentialRecords() const {
    Array records;
    auto all = contents();
    // `listed` points into `all`, so `all` has to stay alive until the records are built.
    const Value* listed = all ? all->find("Credentials") : nullptr;
    if (!listed || !listed->arrayValue()) return Value(std::move(records));
    for (const Value& entry : *listed->arrayValue()) {
        const Dictionary* fields = entry.dictionaryValue();
        // An entry that is not a dictionary is left out without spoiling the rest of the list.
        if (!fields) continue;
        Dictionary record;
        // Copies named keys only, which is what keeps the password out. A new field in the file
        // stays private until its key is added here, and a key the entry lacks is left out of the
        // record.
        for (const char* key : {kUserNameKey, kFullNameKey, kIsAdminUserKey})
            if (auto it = fields->find(key); it != fields->end()) record.emplace(key, it->second);
        records.push_back(Value(std::move(record)));
    }
    return Value(std::move(records));
}

std::optional<Secret> RetailDemoStandIn::passwordOf(const std::string& userName) const {
    auto all = contents();
    const Value* listed = all ? all->find("Credentials") : nullptr;
    if (!listed || !listed->arrayValue()) return std::nullopt;
    for (const Value& entry : *listed->arrayValue()) {
        const Value* name = entry.find(kUserNameKey);
        const Value* password = entry.find(kPasswordKey);
        // The name must match exactly, including case. With duplicate names the first entry that
        // has a text password wins: if the first \"demo\" has none and the second does, the second
        // one's password is returned.
        if (name && name->stringValue() && *name->stringValue() == userName && password && password->stringValue())
            return Secret(*password->stringValue());
    }
    return std::nullopt;
}

void RetailDemoStandIn::startEnrollment() const {
    actions::ActionLog::record("retailEnrollment");
    log_.write(log::Level::Default, "The demonstration enrollment was started");
}

}  // namespace platform::services::platformd
