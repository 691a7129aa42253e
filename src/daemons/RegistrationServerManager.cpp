/*
 * Chooses a registration server for a country, gathers the owner's and the machine's details, and
 * posts them as a property list. The factory settles the server address before the object exists,
 * and that address does not change afterwards. Setters store the details under a mutex; sending
 * takes a snapshot of them, serializes the request and hands it to the HTTP client, whose reply is
 * reduced to a single true or false. A separate mutex guards the session key, and the two locks
 * are never held together, so their order cannot cause a deadlock.
 */
#include "daemons/RegistrationServerManager.h"

#include "app/panes/HXLogManager.h"
#include "daemons/RegistrationMachineInfo.h"
#include "flow/state/HXDebugValues.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/http/HttpsRequest.h"
#include "platform/locale/CountryNumericCode.h"
#include "platform/reachability/ReachabilityTarget.h"
#include "platform/systeminfo/MachineFacts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace {

using platform::Dictionary;
using platform::Value;

constexpr const char* kInitName = "-[RegistrationServerManager initWithCountryCode:]";
constexpr const char* kSendName = "-[RegistrationServerManager sendRegistrationInfoWithCompletionBlock:]";
constexpr const char* kSendReplyName = "-[RegistrationServerManager sendRegistrationInfoWithCompletionBlock:]_block_invoke";
constexpr const char* kCountryName = "-[RegistrationServerManager _iso3166CodeForCountryCode:]";
constexpr const char* kLanguageName = "-[RegistrationServerManager _TrelqLanguageCodeForISOLanguageCode:]";
// The application's short version string.
constexpr const char* kShortVersion = "1.0";
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Only whether the server answered with a body counts; a longer answer is
// not read into memory.
constexpr std::size_t kLongestReplyBytes = 64 * 1024;

// Returns a copy of the dictionary, as the parsed value that owns it ends with this function. A
// file that cannot be read and a root of the wrong type give the same empty result.
std::optional<Dictionary> readResource(const std::filesystem::path& path) {
    auto value = platform::fs::readPropertyListFile(path, {.rootType = Value::Type::Dictionary});
    if (!value || !value->dictionaryValue()) return std::nullopt;
    return *value->dictionaryValue();
}

// An entry that is not a string is treated like an absent key, which lets callers fall back in
// both cases.
std::optional<std::string> stringIn(const Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

// An empty prefix must be refused, because every string starts with it and any active interface
// would then pass. The dot in the default "17." matters too: without it, addresses beginning with
// 170 would match. Interfaces that are down do not count.
bool onMakersNetwork(const std::string& prefix) {
    const auto interfaces = platform::systeminfo::NetworkInterface::list();
    if (!interfaces || prefix.empty()) return false;
    return std::any_of(interfaces->begin(), interfaces->end(), [&](const auto& interface) {
        return interface.up && std::any_of(interface.ipv4Addresses.begin(), interface.ipv4Addresses.end(),
                                           [&](const std::string& address) { return address.starts_with(prefix); });
    });
}

// The firmware's server override, honoured on internal builds only: a
// customer's machine never sends its owner's details to a server that a
// firmware variable names.
std::optional<std::string> debugServerURL(const std::string& networkPrefix) {
    // The build and the network are checked before the variable is read, so a failure of either
    // leaves the firmware untouched.
    if (!platform::BuildInfo::hasInternalContent(RegistrationServerManager::kBuildIdentifier)) return std::nullopt;
    if (!onMakersNetwork(networkPrefix)) return std::nullopt;
    auto raw = platform::FirmwareVariables::value(RegistrationServerManager::kDebugURLVariable);
    if (!raw || raw->empty()) return std::nullopt;
    // The variable may hold a property list or bare text. A property list whose root is a string
    // is unwrapped; anything else is returned as it was read, and the caller checks that it is an
    // https URL.
    if (auto parsed = platform::plist::parse(*raw); parsed && parsed->stringValue()) return *parsed->stringValue();
    return raw;
}

// Unlike the helper for the machine record, this one keeps an empty string and drops only a
// missing value.
void putIfSet(Dictionary& into, const char* key, const std::optional<std::string>& value) {
    if (value) into.insert_or_assign(key, Value(*value));
}

// Gives an empty string when no language is preferred, which customerInfo() tests before it looks
// up a language code.
std::string firstPreferredLanguage() {
    const auto languages = platform::StringTable::preferredLanguages();
    return languages.empty() ? std::string() : languages.front();
}

}  // namespace

// Leaves the network prefix at its default and fills in only the two paths.
RegistrationServerManager::Settings RegistrationServerManager::Settings::standard() {
    Settings settings;
    settings.resources = platform::StringTable::resourceRoot() / "registration";
    settings.trustFile = platform::http::kSystemTrustFile;
    return settings;
}

std::shared_ptr<RegistrationServerManager> RegistrationServerManager::initWithCountryCode(const std::string& code,
                                                                                          Settings settings) {
    std::optional<std::string> url;
    // An override that is not https is ignored and the country table is consulted, whereas a table
    // entry that is not https ends in a null result further down.
    if (auto debug = debugServerURL(settings.internalNetworkPrefix)) {
        if (platform::http::isHttpsURL(*debug))
            url = debug;
        else
            HXLOG_AT(kInitName, "Ignoring a registration server override that is not an https URL");
    }
    if (!url) {
        auto table = readResource(settings.resources / "CountryToRegInfo.plist");
        // Without a table the iterator is only a placeholder; the condition below tests `table`
        // first and so never compares it.
        auto servers = table ? table->find("RegServer") : Dictionary::iterator();
        if (table && servers != table->end() && servers->second.dictionaryValue()) {
            const Dictionary& byCountry = *servers->second.dictionaryValue();
            // The code is looked up exactly as given, so its case matters. If the table holds "US"
            // and "Other", then "US" gets its own server, while "FR" and "us" both get the one
            // under "Other".
            url = stringIn(byCountry, code);
            if (!url) url = stringIn(byCountry, "Other");
        }
    }
    if (!url) return nullptr;
    if (!platform::http::isHttpsURL(*url)) {
        HXLOG_AT(kInitName, "Refusing a registration server that is not an https URL");
        return nullptr;
    }
    // The settings are moved only here, after the override check and the table lookup have used
    // them.
    return std::make_shared<RegistrationServerManager>(code, *url, std::move(settings));
}

// Takes the URL as it is; the https check is made in initWithCountryCode(), so code that
// constructs the object directly must make it itself. The country is stored without the lock
// because no other thread can hold the object yet.
RegistrationServerManager::RegistrationServerManager(std::string countryCode, std::string registrationURL,
                                                     Settings settings)
    : settings_(std::move(settings)), registrationURL_(std::move(registrationURL)) {
    fields_.countryCode = std::move(countryCode);
}

// MARK: - Fields

void RegistrationServerManager::setUserSetUpCirrant(bool setUp) {
    std::lock_guard lock(mutex_);
    fields_.userSetUpCirrant = setUp;
}

void RegistrationServerManager::setEmailAddress(const std::string& address) {
    std::lock_guard lock(mutex_);
    // No account name is no address: the request then has no "ExistingEmailAddress".
    fields_.emailAddress = address.empty() ? std::nullopt : std::optional<std::string>(address);
}

// An empty string is stored as it is, and the machine record later drops it, so the request then
// has no "KeyboardInputDefault".
void RegistrationServerManager::setKeyboardInputDefault(const std::string& inputSource) {
    std::lock_guard lock(mutex_);
    fields_.keyboardInputDefault = inputSource;
}

// Changes the country named in later requests but not the server, which was settled at creation. A
// client made for "US" and then set to "FR" still posts to the server found for "US".
void RegistrationServerManager::setCountryCode(const std::string& code) {
    std::lock_guard lock(mutex_);
    fields_.countryCode = code;
}

void RegistrationServerManager::setUserMigrated(bool migrated) {
    std::lock_guard lock(mutex_);
    fields_.userMigrated = migrated;
}

void RegistrationServerManager::setWasNetworkMigration(bool network) {
    std::lock_guard lock(mutex_);
    fields_.wasNetworkMigration = network;
}

// Returns a copy, since a reference would let the caller read the string after the lock is
// released.
std::string RegistrationServerManager::countryCode() const {
    std::lock_guard lock(mutex_);
    return fields_.countryCode;
}

bool RegistrationServerManager::signedIn() const {
    std::lock_guard lock(sessionMutex_);
    return sessionKey_.has_value();
}

bool RegistrationServerManager::isReachable() const {
    const auto flags = platform::reachability::readReachabilityFlags(platform::reachability::networkStatePath());
    // Both conditions are needed: a network that is reachable only once a connection has been set
    // up counts as not reachable.
    return (flags & platform::reachability::kReachable) && !(flags & platform::reachability::kConnectionRequired);
}

// MARK: - The request

std::optional<std::string> RegistrationServerManager::iso3166CodeForCountryCode(const std::string& code) {
    // Every length other than two is refused, longer codes and the empty string included. The
    // request then goes out without a "Country" entry.
    if (code.size() != 2) {
        HXLOGF_AT(kCountryName, "Country code length too small for IS03166 lookup: {}", code);
        return std::nullopt;
    }
    return platform::locale::iso3166NumericCode(code);
}

std::optional<std::string> RegistrationServerManager::trelqLanguageCodeForISOLanguageCode(
    const std::string& language) const {
    const auto path = settings_.resources / "QVLanguageTrelq.plist";
    std::error_code error;
    // Checked separately from reading so that the log can tell a missing file from a malformed
    // one.
    if (!std::filesystem::exists(path, error)) {
        HXLOG_AT(kLanguageName, "Failed to find QVLanguageTrelq.plist");
        return std::nullopt;
    }
    auto table = readResource(path);
    if (!table) {
        HXLOG_AT(kLanguageName, "Bad QVLanguageTrelq dictionary");
        return std::nullopt;
    }
    // The identifier must match a key in full; a region is not stripped to find a broader entry.
    // With no entry for "pt-BR" the result is "PT-BR", so a readable table always yields a code.
    if (auto code = stringIn(*table, language)) return code;
    std::string upper = language;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// Works on the caller's snapshot and takes no lock. The optional address parts are left out when
// unset, while the four top-level entries are present every time, even if a nested dictionary is
// empty.
Dictionary RegistrationServerManager::customerInfo(const Fields& fields) const {
    Dictionary address;
    putIfSet(address, "City", fields.city);
    putIfSet(address, "StateProv", fields.state);
    putIfSet(address, "ZipPostal", fields.postalCode);
    putIfSet(address, "ExistingEmailAddress", fields.emailAddress);
    putIfSet(address, "FirstName", fields.firstName);
    putIfSet(address, "LastName", fields.lastName);
    putIfSet(address, "Country", iso3166CodeForCountryCode(fields.countryCode));

    const std::string language = firstPreferredLanguage();
    Dictionary registrationInfo;
    // With no preferred language the lookup is skipped and "LanguagePreference" is absent, but
    // "ISOLanguageCode" is still sent as an empty string.
    if (!language.empty()) putIfSet(registrationInfo, "LanguagePreference", trelqLanguageCodeForISOLanguageCode(language));

    return Dictionary{{"Address", Value(std::move(address))},
                      {"RegistrationInfo", Value(std::move(registrationInfo))},
                      {"ISOLanguageCode", Value(language)},
                      {"Cirrantpath", Value(fields.userSetUpCirrant ? "Y" : "N")}};
}

Value RegistrationServerManager::registrationRequest() const {
    Fields fields;
    {
        std::lock_guard lock(mutex_);
        // Copying under the lock gives one consistent set of fields and releases the mutex before
        // the slower work of reading resources and machine facts, so setters are not held up. A
        // setter called after this point affects the next request only.
        fields = fields_;
    }
    Dictionary request{
        {"CustomerInfo", Value(customerInfo(fields))},
        {"MachineInfo", Value(RegistrationMachineInfo::build(fields.userMigrated, fields.wasNetworkMigration,
                                                             fields.keyboardInputDefault))},
        {"ClientVersion", Value(fmt::format("X {}", kShortVersion))},
    };
    {
        std::lock_guard lock(sessionMutex_);
        putIfSet(request, "SessionToken", sessionKey_);
    }
    putIfSet(request, "PrsID", fields.dsID);
    return Value(std::move(request));
}

// MARK: - Sending

void RegistrationServerManager::sendRegistrationInfoWithCompletionBlock(std::function<void(bool success)> completion) {
    const Value request = registrationRequest();
    std::string body = platform::plist::serialize(request);
    if (body.empty()) {
        HXLOG_AT(kSendName, "XML converter failed to convert request. Failing");
        // Never on the caller's thread, as every other answer.
        platform::DispatchQueue::global(platform::QoS::Utility)->async([completion] { completion(false); });
        return;
    }
    platform::http::HttpsRequest post;
    post.url = registrationURL_;
    post.method = "POST";
    // The length is taken before the body is moved into the request on the next statement; in the
    // reverse order it would be read from a moved-from string.
    post.headers = {{"Content-Type", "application/x-xml"},
                    {"User-Agent", "Arvenel"},
                    {"Content-Length", fmt::format("{}", body.size())}};
    post.body = std::move(body);
    post.timeout = kRequestTimeout;
    post.maximumBodyBytes = kLongestReplyBytes;
    post.trustFile = settings_.trustFile;
    // The handler captures the completion and not the manager, so the manager may be released
    // while the exchange is running.
    platform::http::send(std::move(post), [completion = std::move(completion)](platform::http::HttpsReply reply) {
        if (reply.error) {
            const platform::Error error("platform.http", reply.status, Value(*reply.error));
            HXLOGF_AT(kSendReplyName, "Get registration info failed with error: {}", HXSafeErrorString(&error));
            return completion(false);
        }
        if (!reply.succeeded()) {
            HXLOGF_AT(kSendReplyName, "Registration server answered with status {}", reply.status);
            return completion(false);
        }
        // A 2xx status is not enough by itself: a 204 reply, which carries no body, is reported as
        // a failure.
        if (reply.body.empty()) {
            HXLOG_AT(kSendReplyName, "Registration server returned zero length info.");
            return completion(false);
        }
        completion(true);
    });
    // The dump works from `request`, not from the body, which has been moved away by now. It runs
    // whatever the outcome of the exchange, possibly before the reply arrives.
    dumpRequestIfAsked(request);
}

// Takes the request by value so that removing the session token alters only this copy.
void RegistrationServerManager::dumpRequestIfAsked(Value request) const {
    // The request names the owner and the machine: logged on internal builds only.
    if (!platform::BuildInfo::hasInternalContent(kBuildIdentifier)) return;
    auto dump = HXDebugInitializationDictValueForKey("DumpRegInfo");
    // A debug value that is missing or not a boolean counts as off.
    if (!dump || !dump->boolValue().value_or(false)) return;
    // The token is removed before the description is made, which keeps it out of the log; the
    // other entries are written as they are.
    if (auto* entries = request.dictionaryValue()) entries->erase("SessionToken");
    HXLOGF_AT(kSendName, "registration info: {}", request.description());
}
