/*
 * Turns the service's loosely typed dictionaries into the plain structs the client holds, and back
 * again. Reading is lenient: a missing key or a value of the wrong type leaves the field at its
 * default instead of failing the whole record. Secrets take their own path: passwords are removed
 * from the setup information while a record is read, and the configuration is given only the
 * secrets passed in beside it. Errors are carried as small dictionaries by the two helpers that
 * the device facts also use.
 */
#include "platform/enrollment/EnrollmentRecord.h"

#include "platform/enrollment/EnrollmentBusNames.h"

namespace platform::enrollment {
namespace {

// A missing key reads as false, so a caller cannot tell "not set" from "set to false". Callers
// check that they hold a dictionary first.
bool flag(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value && value->truthValue();
}

// A value of another type counts as absent, so whoever finds the result set may use it as a
// dictionary without checking again.
std::optional<Value> dictionaryAt(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    if (!value || !value->isDictionary()) return std::nullopt;
    return *value;
}

}  // namespace

// Only a value that is not a dictionary gives nothing. Missing fields fall back one by one:
// {"Code": 5} gives code 5 in kEnrollmentErrorDomain with no description, and an empty dictionary
// still gives an error, with code 0.
std::optional<Error> errorFromDictionary(const Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    const Value* domain = value.find("Domain");
    const Value* code = value.find("Code");
    const Value* description = value.find("Description");
    Dictionary info;
    if (description && description->stringValue())
        info.emplace(kErrorLocalizedDescriptionKey, *description->stringValue());
    return Error(domain && domain->stringValue() ? *domain->stringValue() : kEnrollmentErrorDomain,
                 code && code->integerValue() ? *code->integerValue() : 0, Value(std::move(info)));
}

// Of the error's info only the description is carried over; other entries are lost on the way
// through a dictionary.
Value dictionaryFromError(const Error& error) {
    Dictionary entry;
    entry.emplace("Domain", error.domain);
    entry.emplace("Code", error.code);
    entry.emplace("Description", error.localizedDescription());
    return Value(std::move(entry));
}

EnrollmentDeviceFacts EnrollmentDeviceFacts::fromValue(const Value& facts) {
    EnrollmentDeviceFacts parsed;
    if (!facts.isDictionary()) return parsed;
    if (const Value* registered = facts.find("RegisteredForZelt"); registered && registered->integerValue())
        parsed.registeredForZelt = *registered->integerValue();
    parsed.fdeSetupKeyInstalled = flag(facts, "FDESetupKeyInstalled");
    parsed.forceRecoveryKey = flag(facts, "ForceRecoveryKey");
    // The sign is checked before the cast to unsigned: -1 would otherwise become the largest
    // 64-bit mode. Zero and negative values leave the default 0.
    if (const Value* mode = facts.find("EscrowRedirectMode"); mode && mode->integerValue() && *mode->integerValue() > 0)
        parsed.escrowRedirectMode = static_cast<std::uint64_t>(*mode->integerValue());
    if (const Value* location = facts.find("EscrowStorageLocation"); location && location->stringValue())
        parsed.escrowStorageLocation = *location->stringValue();
    if (const Value* error = facts.find("EscrowRedirectError")) parsed.escrowRedirectError = errorFromDictionary(*error);
    parsed.shouldDoManagedMigration = flag(facts, "ShouldDoManagedMigration");
    parsed.managed = flag(facts, "Managed");
    return parsed;
}

Value EnrollmentDeviceFacts::toValue() const {
    Dictionary facts;
    facts.emplace("RegisteredForZelt", registeredForZelt);
    facts.emplace("FDESetupKeyInstalled", fdeSetupKeyInstalled);
    facts.emplace("ForceRecoveryKey", forceRecoveryKey);
    facts.emplace("EscrowRedirectMode", static_cast<std::int64_t>(escrowRedirectMode));
    // Absent optionals write no key, so fromValue() reads them back as absent rather than as an
    // empty text or error.
    if (escrowStorageLocation) facts.emplace("EscrowStorageLocation", *escrowStorageLocation);
    if (escrowRedirectError) facts.emplace("EscrowRedirectError", dictionaryFromError(*escrowRedirectError));
    facts.emplace("ShouldDoManagedMigration", shouldDoManagedMigration);
    facts.emplace("Managed", managed);
    return Value(std::move(facts));
}

const std::vector<std::string>& EnrollmentConfiguration::userSecretKeys() {
    // The configuration fetch passes this same list along with its call, so the names live in one
    // place.
    static const std::vector<std::string> keys = {"kPassword", "kClonedUserPassword", "kDiskPassword",
                                                  "kCirrantPassword"};
    return keys;
}

// Each user yields one dictionary, even one without secrets or one that is not a dictionary,
// because secrets are matched to users by position. With three users of whom the second has no
// password, the result has three entries and the second is empty.
std::vector<ipc::SecretDictionary> EnrollmentConfiguration::takeUserSecrets(Value& setupInformation) {
    std::vector<ipc::SecretDictionary> secrets;
    Dictionary* information = setupInformation.dictionaryValue();
    // The default iterator is only a placeholder; the next line tests `information` first, so it
    // is never compared.
    auto users = information ? information->find("Users") : Dictionary::iterator{};
    if (!information || users == information->end() || !users->second.arrayValue()) return secrets;
    for (Value& user : *users->second.arrayValue()) {
        Dictionary taken;
        if (Dictionary* fields = user.dictionaryValue()) {
            for (const std::string& key : userSecretKeys()) {
                auto entry = fields->find(key);
                if (entry == fields->end()) continue;
                // The value is moved out before the entry is erased, so the user's dictionary
                // keeps neither key nor secret.
                taken.emplace(key, std::move(entry->second));
                fields->erase(entry);
            }
        }
        secrets.push_back(ipc::SecretDictionary::fromDictionary(std::move(taken), userSecretKeys()));
    }
    return secrets;
}

EnrollmentConfiguration EnrollmentConfiguration::fromRecord(const Value& record, std::optional<Secret> password,
                                                            std::vector<ipc::SecretDictionary> userSecrets) {
    EnrollmentConfiguration parsed;
    if (!record.isDictionary()) return parsed;
    parsed.managed = flag(record, "Managed");
    parsed.showRemoteManagementPane = flag(record, "ShowRemoteManagementPane");
    parsed.skipOptionalSoftwareUpdate = flag(record, "SkipOptionalSoftwareUpdate");
    parsed.cloudConfiguration = dictionaryAt(record, "CloudConfiguration");
    parsed.setupInformation = dictionaryAt(record, "SetupInformation");
    // The password is only ever the secret that travelled apart.
    if (parsed.setupInformation) parsed.setupInformation->erase(kPrimaryAccountPasswordKey);
    // An empty password counts as none, so a held password is never empty.
    if (password && !password->empty()) parsed.primaryAccountPassword = std::move(password);
    // So are the management users' passwords.
    if (parsed.setupInformation) takeUserSecrets(*parsed.setupInformation);
    // These come from the argument; whatever was just stripped from the record is discarded.
    parsed.managementUserSecrets = std::move(userSecrets);
    if (parsed.cloudConfiguration) {
        // Items that are not text are passed over, and duplicates collapse in the set.
        if (const Value* items = parsed.cloudConfiguration->find(kSkipSetupItemsKey); items && items->arrayValue()) {
            for (const Value& item : *items->arrayValue())
                if (const std::string* text = item.stringValue()) parsed.skipKeys.insert(*text);
        }
    }
    parsed.remoteManagementScreens = dictionaryAt(record, kRemoteManagementScreensKey);
    return parsed;
}

// skipKeys needs no key of its own, since fromRecord() rebuilds it from the cloud configuration.
// The user secrets and the configuration error are left out.
Value EnrollmentConfiguration::toRecord() const {
    Dictionary record;
    record.emplace("Managed", managed);
    record.emplace("ShowRemoteManagementPane", showRemoteManagementPane);
    record.emplace("SkipOptionalSoftwareUpdate", skipOptionalSoftwareUpdate);
    if (cloudConfiguration) record.emplace("CloudConfiguration", *cloudConfiguration);
    if (setupInformation) record.emplace("SetupInformation", *setupInformation);
    if (remoteManagementScreens) record.emplace(kRemoteManagementScreensKey, *remoteManagementScreens);
    return Value(std::move(record));
}

// The flags stay false and the optionals empty; the error alone tells this from a machine without
// a configuration.
EnrollmentConfiguration EnrollmentConfiguration::failed(Error error) {
    EnrollmentConfiguration configuration;
    configuration.configurationError = std::move(error);
    return configuration;
}

}  // namespace platform::enrollment
