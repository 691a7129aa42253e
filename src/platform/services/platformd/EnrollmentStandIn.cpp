/*
 * Answers enrollment questions from two property-list files and records two kinds of event in the
 * action log. Reads go through dictionaryAt, which keeps a missing file (an empty dictionary)
 * apart from a refused or damaged one (nothing), and each method decides what "nothing" means for
 * its answer. No contents are cached between calls, so an edited file counts from the next call
 * on.
 */
#include "platform/services/platformd/EnrollmentStandIn.h"

#include "platform/actions/ActionLog.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"
#include "platform/storage/StorageService.h"

#include <fmt/format.h>

#include <unistd.h>

#include <cmath>

namespace platform::services::platformd {

using namespace platform::enrollment;

namespace {

// Code 3 means the file was refused or damaged. bootstrapToken uses code 4 for a readable file
// without a token, so a client can tell the two apart.
Error unreadable() {
    return Error(kEnrollmentErrorDomain, 3,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value("The enrollment configuration could not be read.")}}));
}

}  // namespace

EnrollmentStandIn::EnrollmentStandIn(fs::TrustedFile::OwnerCheck owner) : owner_(std::move(owner)) {}

std::filesystem::path EnrollmentStandIn::filePath() { return fs::underRoot("/var/lib/arvenel/services/enrollment.plist"); }

// The effective user is compared, so a service run under an ordinary account accepts files of that
// account as well as root's.
bool EnrollmentStandIn::rootOrService(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::filesystem::path EnrollmentStandIn::proximityScriptPath() {
    return fs::underRoot("/var/lib/arvenel/services/proximity-enrollment.plist");
}

// Callers rely on three outcomes: the file's dictionary, an empty one when there is no file, and
// nullopt when the file exists but may not or cannot be used. The last is logged here, so callers
// need not log it again.
std::optional<Value> EnrollmentStandIn::dictionaryAt(const std::filesystem::path& path, std::string_view what) const {
    auto refusal = fs::TrustedFile::Refusal::Unreadable;
    auto text = fs::TrustedFile::read(path, &refusal, owner_);
    if (!text) {
        if (refusal == fs::TrustedFile::Refusal::Missing) return Value(Dictionary{});
        log_.write(log::Level::Error, fmt::format("Refusing the {} file: it is {}", what, fs::TrustedFile::describe(refusal)));
        return std::nullopt;
    }
    auto parsed = plist::parse(*text);
    // A well-formed list with another top level, such as an array, is refused too, since callers
    // look keys up in the result.
    if (!parsed || !parsed->isDictionary()) {
        log_.write(log::Level::Error, fmt::format("The {} file is not a property-list dictionary", what));
        return std::nullopt;
    }
    return parsed;
}

std::optional<Value> EnrollmentStandIn::contents() const { return dictionaryAt(filePath(), "enrollment"); }

Value EnrollmentStandIn::proximityEnrollmentScript() const {
    auto script = dictionaryAt(proximityScriptPath(), "nearby-device enrollment");
    return script ? std::move(*script) : Value(Dictionary{});
}

EnrollmentDeviceFacts EnrollmentStandIn::deviceFacts() const {
    auto all = contents();
    // An unusable file yields the facts of an empty dictionary here, whereas fetchConfiguration
    // reports an error for the same file.
    EnrollmentDeviceFacts facts = EnrollmentDeviceFacts::fromValue(all ? *all : Value(Dictionary{}));
    // The redirection is the configuration profile's, as the storage stand-in holds it.
    facts.escrowRedirectMode = storage::StorageService::escrowRedirectMode();
    return facts;
}

EnrollmentStandIn::Fetched EnrollmentStandIn::fetchConfiguration() const {
    auto all = contents();
    if (!all) return {Value(), std::nullopt, unreadable(), Duration{0}, {}};
    // A configured error wins over the rest of the file: no password, no user secrets and no
    // delay, even when "FetchDelay" is set.
    if (const Value* error = all->find("ConfigurationError"))
        return {Value(), std::nullopt, errorFromDictionary(*error), Duration{0}, {}};
    std::optional<Secret> password;
    std::vector<ipc::SecretDictionary> userSecrets;
    if (Dictionary* fields = all->dictionaryValue(); fields && fields->count("SetupInformation")) {
        // A reference into `all`, not a copy: takeUserSecrets has to change the tree that
        // fromRecord reads below. Calling it after fromRecord would leave the users' secrets in
        // the record.
        Value& info = fields->at("SetupInformation");
        if (const Value* preset = info.find(kPrimaryAccountPasswordKey); preset && preset->stringValue())
            password = Secret(*preset->stringValue());
        userSecrets = EnrollmentConfiguration::takeUserSecrets(info);
    }
    auto configuration = EnrollmentConfiguration::fromRecord(*all, std::nullopt);
    Duration delay{0};
    // Just a positive, finite number delays the answer: 2.5 holds it for two and a half seconds,
    // while 0, -1, infinity, NaN or a text leave the delay at zero.
    if (const Value* seconds = all->find("FetchDelay"); seconds && seconds->realValue() && *seconds->realValue() > 0 &&
                                                          std::isfinite(*seconds->realValue()))
        delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds->realValue()));
    return {configuration.toRecord(), std::move(password), std::nullopt, delay, std::move(userSecrets)};
}

EnrollmentStandIn::Token EnrollmentStandIn::bootstrapToken() const {
    auto all = contents();
    if (!all) return {std::nullopt, unreadable()};
    const Value* token = all->find("BootstrapToken");
    // A missing key, a value that is not text and an empty text all count as no token, so a
    // returned Secret is never empty.
    if (!token || !token->stringValue() || token->stringValue()->empty())
        return {std::nullopt, Error(kEnrollmentErrorDomain, 4,
                                    Value::dictionary({{kErrorLocalizedDescriptionKey, Value("No bootstrap token is escrowed.")}}))};
    return {Secret(*token->stringValue()), std::nullopt};
}

// False covers an unusable file, a configured failure and an action that could not be recorded;
// the caller cannot tell them apart. The phase is not checked here but by the bus interface.
bool EnrollmentStandIn::completeEnrollment(std::int64_t phase) const {
    auto all = contents();
    if (!all) return false;
    if (const Value* fails = all->find("EnrollmentFails"); fails && fails->truthValue()) {
        log_.write(log::Level::Info, fmt::format("The enrollment of phase {} fails, as the machine says", phase));
        return false;
    }
    Dictionary details;
    details.emplace("phase", phase);
    return actions::ActionLog::record("enrollment", details);
}

// Does not consult the enrollment file, so the record is made even when that file is refused. The
// caller checks the UUID.
bool EnrollmentStandIn::recordManualAccountCreation(const std::string& uuid) const {
    return actions::ActionLog::record("manualAccountCreation", {{"uuid", Value(uuid)}});
}

}  // namespace platform::services::platformd
