#include "platform/services/platformd/EnrollmentStandIn.h"

#include "platform/actions/ActionLog.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"
#include "platform/storage/StorageService.h"

#include <fmt/format.h>

#include <unistd.h>

namespace platform::services::platformd {

using namespace platform::enrollment;

namespace {

Error unreadable() {
    return Error(kEnrollmentErrorDomain, 3,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value("The enrollment configuration could not be read.")}}));
}

}  // namespace

EnrollmentStandIn::EnrollmentStandIn(fs::TrustedFile::OwnerCheck owner) : owner_(std::move(owner)) {}

std::filesystem::path EnrollmentStandIn::filePath() { return fs::underRoot("/var/lib/arvenel/services/enrollment.plist"); }

bool EnrollmentStandIn::rootOrService(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::optional<Value> EnrollmentStandIn::contents() const {
    auto refusal = fs::TrustedFile::Refusal::Unreadable;
    auto text = fs::TrustedFile::read(filePath(), &refusal, owner_);
    if (!text) {
        if (refusal == fs::TrustedFile::Refusal::Missing) return Value(Dictionary{});
        log_.write(log::Level::Error,
                   fmt::format("Refusing the enrollment file: it is {}", fs::TrustedFile::describe(refusal)));
        return std::nullopt;
    }
    auto parsed = plist::parse(*text);
    if (!parsed || !parsed->isDictionary()) {
        log_.write(log::Level::Error, "The enrollment file is not a property-list dictionary");
        return std::nullopt;
    }
    return parsed;
}

EnrollmentDeviceFacts EnrollmentStandIn::deviceFacts() const {
    auto all = contents();
    EnrollmentDeviceFacts facts = EnrollmentDeviceFacts::fromValue(all ? *all : Value(Dictionary{}));
    // The redirection is the configuration profile's, as the storage stand-in holds it.
    facts.escrowRedirectMode = storage::StorageService::escrowRedirectMode();
    return facts;
}

EnrollmentStandIn::Fetched EnrollmentStandIn::fetchConfiguration() const {
    auto all = contents();
    if (!all) return {Value(), std::nullopt, unreadable()};
    if (const Value* error = all->find("ConfigurationError")) return {Value(), std::nullopt, errorFromDictionary(*error)};
    std::optional<Secret> password;
    if (const Value* info = all->find("SetupInformation")) {
        if (const Value* preset = info->find(kPrimaryAccountPasswordKey); preset && preset->stringValue())
            password = Secret(*preset->stringValue());
    }
    auto configuration = EnrollmentConfiguration::fromRecord(*all, std::nullopt);
    return {configuration.toRecord(), std::move(password), std::nullopt};
}

EnrollmentStandIn::Token EnrollmentStandIn::bootstrapToken() const {
    auto all = contents();
    if (!all) return {std::nullopt, unreadable()};
    const Value* token = all->find("BootstrapToken");
    if (!token || !token->stringValue() || token->stringValue()->empty())
        return {std::nullopt, Error(kEnrollmentErrorDomain, 4,
                                    Value::dictionary({{kErrorLocalizedDescriptionKey, Value("No bootstrap token is escrowed.")}}))};
    return {Secret(*token->stringValue()), std::nullopt};
}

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

}  // namespace platform::services::platformd
