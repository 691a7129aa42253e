/*
 * Answers Wi-Fi requests from a property list and from state kept in memory, with no radio
 * involved. Operations that need the networks or interfaces parse the file into a Services
 * snapshot, check the interface against it, and then take mutex_ for the maps of current, last
 * joined, enterprise, trust and saved entries. A join takes the longest path: joinLocked finds the
 * access point, lets refusal judge the credentials, stores the password, updates the maps and
 * rewrites the network state file. The SSID handler is called only after mutex_ is released, so it
 * may call back into this object.
 */
#include "platform/wifi/WiFiStandIn.h"

#include "platform/foundation/UUID.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::wifi {

using platform::log::Level;

namespace {

// Stands in when the services file is missing or has no "Interfaces" array.
constexpr const char* kDefaultInterface = "wl0";
// Written as "Domain" into each trust entry a join records, and the only domain trustExceptions
// answers for.
constexpr const char* kTrustDomain = "WirelessSSID";

Error wifiError(std::int64_t code, std::string text) {
    return Error(kWiFiErrorDomain, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(std::move(text))}}));
}

// A missing key, a value that is not a string and an empty string all give "", so callers need
// only test empty().
std::string stringAt(const Value& dictionary, const char* key) {
    const Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

// Copies the bytes as they are, with no check of their encoding. The result serves as a key into
// enterprise_, which joins fill under the network's ssidString.
std::string ssidText(const Data& ssid) { return std::string(ssid.begin(), ssid.end()); }

// Wipes the password a store dictionary held once it is no longer needed. The
// string inside a non-const Value is itself not const.
void wipePassword(Value& store) {
    Value* password = store.dictionaryValue() ? &store["Password"] : nullptr;
    if (!password || !password->stringValue()) return;
    auto* text = const_cast<std::string*>(password->stringValue());
    // Overwrites the bytes in place and leaves the string's length alone, so whatever reads the
    // password from the store has to do so before this runs.
    secureWipe(text->data(), text->size());
}

}  // namespace

std::filesystem::path WiFiStandIn::servicesPath() { return fs::underRoot("/var/lib/arvenel/services/wifi.plist"); }

std::filesystem::path WiFiStandIn::credentialStorePath() {
    return fs::underRoot("/var/lib/arvenel/wifi/credentials.plist");
}

// Takes the starting network from the file once; after this only joins and restores change it, so
// a later edit of "CurrentNetwork" has no effect on a live object. The network goes to the last
// interface listed: with interfaces wl0 and wl1 and current network "Cafe", wl1 starts on "Cafe"
// and wl0 on none.
WiFiStandIn::WiFiStandIn() {
    Services services = readServices();
    if (services.currentNetwork && !services.interfaces.empty()) {
        current_[services.interfaces.back()] = *services.currentNetwork;
        lastJoined_[services.interfaces.back()] = *services.currentNetwork;
    }
}

// Builds a fresh snapshot and touches none of the state behind mutex_, so it is called without the
// lock. With no readable file the result is the default interface, no access points and the
// defaults of Services.
WiFiStandIn::Services WiFiStandIn::readServices() const {
    Services services;
    services.interfaces = {kDefaultInterface};
    auto file = fs::readPropertyListFile(servicesPath(), {true, Value::Type::Dictionary});
    if (!file) return services;
    if (const Value* names = file->find("Interfaces"); names && names->arrayValue()) {
        // An array replaces the default even when it is empty: "Interfaces": [] leaves no
        // interface at all, and every hasInterface check then fails.
        services.interfaces.clear();
        for (const Value& name : *names->arrayValue()) {
            if (name.stringValue() && !name.stringValue()->empty()) services.interfaces.push_back(*name.stringValue());
        }
    }
    if (const Value* networks = file->find("Networks"); networks && networks->arrayValue()) {
        for (const Value& entry : *networks->arrayValue()) {
            if (!entry.isDictionary()) continue;
            AccessPoint accessPoint;
            WiFiNetwork& network = accessPoint.network;
            network.ssidString = stringAt(entry, "SSID");
            network.ssid = ssidBytes(network.ssidString);
            network.bssid = stringAt(entry, "BSSID");
            if (const Value* rssi = entry.find("RSSI"); rssi && rssi->integerValue()) network.rssi = *rssi->integerValue();
            const std::string security = stringAt(entry, "Security");
            // No "Security" means an open network. A name that securityNamed does not know drops
            // this one entry with a log line, before it is added to the list, and reading goes on
            // with the next.
            auto type = securityNamed(security.empty() ? "Open" : security);
            if (!type) {
                log_.write(Level::Error, fmt::format("Skipped the network {:?}: unknown security {:?}", network.ssidString, security));
                continue;
            }
            network.security = *type;
            if (std::string code = stringAt(entry, "CountryCode"); !code.empty()) network.countryCode = code;
            if (const Value* captive = entry.find("Captive")) network.captive = captive->truthValue();
            accessPoint.password = stringAt(entry, "Password");
            accessPoint.username = stringAt(entry, "Username");
            // A negative count is raised to 0, which for a captive network means a login that
            // never finishes (see joinLocked). Without the key the struct's default of 3 stays.
            if (const Value* checks = entry.find("LoginChecks"); checks && checks->integerValue())
                accessPoint.loginChecks = std::max<std::int64_t>(0, *checks->integerValue());
            if (const Value* internet = entry.find("Internet")) accessPoint.internet = internet->truthValue();
            services.accessPoints.push_back(std::move(accessPoint));
        }
    }
    if (const Value* fails = file->find("ScanFails")) services.scanFails = fails->truthValue();
    // An empty string counts as no current network, the same as a missing key.
    if (std::string current = stringAt(*file, "CurrentNetwork"); !current.empty()) services.currentNetwork = current;
    if (const Value* denied = file->find("WiFiRightDenied")) services.rightDenied = denied->truthValue();
    return services;
}

// Exact match against the caller's snapshot, so that one operation judges names and networks by
// the same reading of the file.
bool WiFiStandIn::hasInterface(const Services& services, const std::string& name) const {
    return std::find(services.interfaces.begin(), services.interfaces.end(), name) != services.interfaces.end();
}

// Picks the strongest access point of that name. The pointer leads into the snapshot's vector, so
// it must not outlive the Services passed in.
const WiFiStandIn::AccessPoint* WiFiStandIn::accessPointNamed(const Services& services, const std::string& ssid) const {
    const AccessPoint* best = nullptr;
    for (const AccessPoint& accessPoint : services.accessPoints) {
        if (accessPoint.network.ssidString != ssid) continue;
        // With two entries of one SSID at -70 and -45, the second wins because -45 is greater. On
        // a tie the one listed first stays.
        if (!best || accessPoint.network.rssi > best->network.rssi) best = &accessPoint;
    }
    return best;
}

// Never empty. An SSID that is no longer in the file still gives a network with its name and bytes
// and defaults elsewhere, so an interface stays on its network when the file is rewritten without
// it.
std::optional<WiFiNetwork> WiFiStandIn::networkNamed(const Services& services, const std::string& ssid) const {
    if (const AccessPoint* accessPoint = accessPointNamed(services, ssid)) return accessPoint->network;
    WiFiNetwork network;
    network.ssidString = ssid;
    network.ssid = ssidBytes(ssid);
    return network;
}

std::vector<std::string> WiFiStandIn::interfaceNames() { return readServices().interfaces; }

// An interface that setPower has not touched counts as on, and so does a name the file does not
// list, since only the map is consulted. Takes mutex_ itself, so code that already holds the lock
// must read power_ directly, as joinLocked does.
bool WiFiStandIn::powerOn(const std::string& interfaceName) {
    std::lock_guard lock(mutex_);
    auto it = power_.find(interfaceName);
    return it == power_.end() || it->second;
}

std::optional<Error> WiFiStandIn::setPower(const std::string& interfaceName, bool on) {
    // Read before the lock is taken, so that parsing the file does not hold up other callers.
    Services services = readServices();
    if (!hasInterface(services, interfaceName)) return wifiError(kErrorNoInterface, "No such Wi-Fi interface");
    std::lock_guard lock(mutex_);
    power_[interfaceName] = on;
    return std::nullopt;
}

std::optional<Error> WiFiStandIn::stopHostAPMode(const std::string& interfaceName) {
    Services services = readServices();
    if (!hasInterface(services, interfaceName)) return wifiError(kErrorNoInterface, "No such Wi-Fi interface");
    // The stand-in never starts a computer-to-computer network: stopping
    // leaves it off, and says so.
    log_.write(Level::Default, "Host access-point mode stopped on " + interfaceName);
    return std::nullopt;
}

// An unknown interface, power off and "ScanFails" are tested in that order, and each gives an
// error with no networks. Otherwise every matching access point is listed, so an SSID with two
// access points appears twice; an SSID that matches none gives an empty list without an error.
ScanResult WiFiStandIn::scan(const std::string& interfaceName, const std::optional<std::string>& ssid) {
    Services services = readServices();
    ScanResult result;
    if (!hasInterface(services, interfaceName)) {
        result.error = wifiError(kErrorNoInterface, "No such Wi-Fi interface");
        return result;
    }
    if (!powerOn(interfaceName)) {
        result.error = wifiError(kErrorNoInterface, "The Wi-Fi interface is off");
        return result;
    }
    if (services.scanFails) {
        result.error = wifiError(kErrorAssociationTimedOut, "The scan did not finish");
        return result;
    }
    for (const AccessPoint& accessPoint : services.accessPoints) {
        if (!ssid || accessPoint.network.ssidString == *ssid) result.networks.push_back(accessPoint.network);
    }
    return result;
}

// The caller must hold mutex_, since this reads current_. An interface that has gone from the file
// is reported as on no network, though its entry stays in the map and counts again once the file
// lists it.
std::optional<std::string> WiFiStandIn::currentSSID(const Services& services, const std::string& interfaceName) const {
    if (!hasInterface(services, interfaceName)) return std::nullopt;
    auto it = current_.find(interfaceName);
    if (it == current_.end()) return std::nullopt;
    return it->second;
}

std::optional<WiFiNetwork> WiFiStandIn::currentNetwork(const std::string& interfaceName) {
    Services services = readServices();
    std::lock_guard lock(mutex_);
    auto ssid = currentSSID(services, interfaceName);
    if (!ssid) return std::nullopt;
    return networkNamed(services, *ssid);
}

std::optional<WiFiNetwork> WiFiStandIn::lastJoinedNetwork(const std::string& interfaceName) {
    Services services = readServices();
    std::lock_guard lock(mutex_);
    auto it = lastJoined_.find(interfaceName);
    if (!hasInterface(services, interfaceName) || it == lastJoined_.end()) return std::nullopt;
    return networkNamed(services, it->second);
}

// Empty means the join is accepted. An enterprise network is judged first and by its login alone,
// so the password check below applies to the other protected networks; an open network accepts any
// password.
std::optional<Error> WiFiStandIn::refusal(const AccessPoint& accessPoint, const JoinRequest& request) const {
    const WiFiNetwork& network = accessPoint.network;
    if (network.isEnterprise()) {
        // Turning away a request without credentials here is what lets joinLocked dereference
        // request.enterprise later.
        if (!request.enterprise || request.enterprise->username != accessPoint.username ||
            request.enterprise->password.reveal() != accessPoint.password)
            return wifiError(kErrorEnterpriseCredentials, "The user name or password was not accepted");
        return std::nullopt;
    }
    if (network.isPasswordProtected() && request.password.reveal() != accessPoint.password)
        return wifiError(kErrorWrongPassword, "The password was not accepted");
    return std::nullopt;
}

// Does the work under the lock but copies the handler out and calls it afterwards, on the joining
// thread. mutex_ is not recursive: a handler that asked for currentNetwork while it was held would
// deadlock.
std::optional<Error> WiFiStandIn::join(const std::string& interfaceName, const JoinRequest& request) {
    Services services = readServices();
    SSIDChangeHandler changed;
    std::optional<Error> error;
    {
        std::lock_guard lock(mutex_);
        error = joinLocked(services, interfaceName, request);
        changed = ssidChanged_;
    }
    if (!error && changed) changed(interfaceName);
    return error;
}

// The caller must hold mutex_. All checks, and the writing of the password, come before the first
// change to the maps, so a join that fails leaves the interface on the network it had.
std::optional<Error> WiFiStandIn::joinLocked(const Services& services, const std::string& interfaceName,
                                             const JoinRequest& request) {
    const std::string& ssid = request.network.ssidString;
    if (!hasInterface(services, interfaceName)) return wifiError(kErrorNoInterface, "No such Wi-Fi interface");
    // Looked up here and not through powerOn, which would lock mutex_ a second time.
    auto power = power_.find(interfaceName);
    if (power != power_.end() && !power->second) return wifiError(kErrorNoInterface, "The Wi-Fi interface is off");
    const AccessPoint* accessPoint = accessPointNamed(services, ssid);
    if (!accessPoint) {
        log_.write(Level::Default, fmt::format("No network {:?} to join", ssid));
        return wifiError(kErrorNetworkNotFound, "The network was not found");
    }
    if (auto refused = refusal(*accessPoint, request)) {
        log_.write(Level::Default, fmt::format("Refused the join of {:?} ({})", ssid, refused->code));
        return refused;
    }
    const WiFiNetwork& network = accessPoint->network;
    // Only a protected network that is not enterprise reaches the credential file, and only when
    // the request asks to remember it; otherwise the entry already kept there is untouched.
    if (request.remember && network.isPasswordProtected() && !network.isEnterprise() &&
        !storePassword(network, request.password))
        return wifiError(kErrorInvalidArgument, "The password could not be kept");
    if (network.isEnterprise()) {
        enterprise_[ssid] = {request.enterprise->username, request.enterprise->password};
        // The first accepted trust for an SSID stays, and later joins do not replace it. For the
        // SSID "Campus" the trusted server name becomes "radius.Campus".
        if (request.enterprise->trustServerCertificate && !trust_.count(ssid)) {
            trust_[ssid] = Value::dictionary({
                {"Domain", Value(kTrustDomain)},
                {"TrustedServerNames", Value::array({Value(fmt::format("radius.{}", ssid))})},
            });
        }
    }
    current_[interfaceName] = ssid;
    lastJoined_[interfaceName] = ssid;
    // Sets how many more times captiveLoginIsRunning answers true. With 3 login checks it says
    // true three times and then false; a network that is not captive gives 0, so false at once; a
    // captive one with 0 checks gets -1, so true until another join. There is one counter for all
    // interfaces, and each successful join resets it.
    captiveChecksLeft_ = network.captive ? accessPoint->loginChecks : 0;
    if (network.captive && accessPoint->loginChecks == 0) captiveChecksLeft_ = -1;
    // The result is ignored on purpose of the flow here: a state file that cannot be written is
    // logged, and the join still succeeds.
    updateNetworkState(interfaceName, accessPoint->internet);
    log_.write(Level::Default, fmt::format("Joined {:?} on {}", ssid, interfaceName));
    return std::nullopt;
}

// Writes a whole new store holding this one entry. The SSID is kept as bytes because
// storedPassword compares bytes.
bool WiFiStandIn::storePassword(const WiFiNetwork& network, const Secret& password) {
    // The store is built as a Value only to be written: it never reaches a log.
    Value store = Value::dictionary({
        {"SSID", Value(network.ssid)},
        {"Password", Value(std::string(password.reveal()))},
    });
    fs::WriteOptions options;
    options.mode = 0600;
    Error error;
    const auto path = credentialStorePath();
    // The write is tried only if the directory is there or could be made, so error describes the
    // first step that failed.
    const bool stored = fs::createDirectories(path.parent_path(), 0700, {}, &error) &&
                        fs::writePropertyListFile(path, store, options, &error);
    // Runs after the write, which needs the password, and before the result is looked at, so the
    // copy is wiped on failure too.
    wipePassword(store);
    if (!stored) log_.write(Level::Error, fmt::format("Cannot keep the network's password: {}", error.description()));
    return stored;
}

// Changes only its own keys and this interface's link; other content of the file is read and
// written back. Both callers hold mutex_, which keeps two updates from this object from
// overwriting each other.
bool WiFiStandIn::updateNetworkState(const std::string& interfaceName, bool internet) {
    const auto path = fs::underRoot("/var/lib/arvenel/services/network.plist");
    Value state = fs::readPropertyListFile(path, {true, Value::Type::Dictionary}).value_or(Value::dictionary());
    Value& links = state["Links"];
    // Replaces a missing or mistyped "Links", so that the loop below has an array to dereference.
    if (!links.isArray()) links = Value::array();
    bool found = false;
    for (Value& link : *links.arrayValue()) {
        if (stringAt(link, "DeviceName") != interfaceName) continue;
        link["Active"] = Value(true);
        found = true;
    }
    // An interface the file does not know yet gets a link of its own, already active.
    if (!found) {
        links.push_back(Value::dictionary({
            {"DeviceName", Value(interfaceName)},
            {"Type", Value("IEEE80211")},
            {"DisplayName", Value("Wi-Fi")},
            {"Active", Value(true)},
        }));
    }
    state["InternetReachable"] = Value(internet);
    state["ConnectionRequired"] = Value(false);
    Error error;
    if (!fs::createDirectories(path.parent_path(), 0755, {}, &error) ||
        !fs::writePropertyListFile(path, state, {}, &error)) {
        log_.write(Level::Error, fmt::format("Cannot update the network state: {}", error.description()));
        return false;
    }
    return true;
}

// Answers from the "Captive" key of the network the interface is on, not from the login counter,
// so it stays true after the login has ended. A network no longer in the file counts as not
// captive.
bool WiFiStandIn::networkIsCaptive(const std::string& interfaceName) {
    Services services = readServices();
    std::lock_guard lock(mutex_);
    auto ssid = currentSSID(services, interfaceName);
    if (!ssid) return false;
    const AccessPoint* accessPoint = accessPointNamed(services, *ssid);
    return accessPoint && accessPoint->network.captive;
}

// Asking uses up one of the checks a join granted, so the number of calls, not the time, ends the
// login. A negative counter is never decremented and keeps the login running.
bool WiFiStandIn::captiveLoginIsRunning() {
    std::lock_guard lock(mutex_);
    if (captiveChecksLeft_ < 0) return true;
    if (captiveChecksLeft_ == 0) return false;
    --captiveChecksLeft_;
    return true;
}

// The lock keeps this read apart from a join that is writing the store. Status 0 comes with the
// password; a missing file, an entry for another SSID and a missing password all give
// kErrorNotFound.
StoredPassword WiFiStandIn::storedPassword(const Data& ssid) {
    std::lock_guard lock(mutex_);
    auto store = fs::readPropertyListFile(credentialStorePath(), {true, Value::Type::Dictionary});
    if (!store) return {static_cast<int>(kErrorNotFound), {}};
    const Value* kept = store->find("SSID");
    const Value* password = store->find("Password");
    StoredPassword answer{static_cast<int>(kErrorNotFound), {}};
    if (kept && kept->dataValue() && *kept->dataValue() == ssid && password && password->stringValue())
        answer = {0, Secret(*password->stringValue())};
    // Has to follow the building of the answer, which reads the password out of this store.
    wipePassword(*store);
    return answer;
}

// Looks in memory only, where successful enterprise joins leave their logins; the credential file
// is not consulted.
StoredEnterpriseCredentials WiFiStandIn::storedEnterpriseCredentials(const Data& ssid) {
    std::lock_guard lock(mutex_);
    auto it = enterprise_.find(ssidText(ssid));
    if (it == enterprise_.end()) return {static_cast<int>(kErrorNotFound), {}, {}};
    return {0, it->second.username, it->second.password};
}

// Another domain, or an SSID for which no join accepted trust, gives a default Value and not an
// error.
Value WiFiStandIn::trustExceptions(const std::string& domain, const std::string& ssid) {
    if (domain != kTrustDomain) return Value();
    std::lock_guard lock(mutex_);
    auto it = trust_.find(ssid);
    return it == trust_.end() ? Value() : it->second;
}

// Needs an interface that is on a network. The login is copied, so a later join that replaces the
// one in enterprise_ does not alter what was saved. The interface is not part of the record, so a
// restore may name another one.
SavedJoinConfiguration WiFiStandIn::saveJoinConfiguration(const std::string& interfaceName) {
    Services services = readServices();
    std::lock_guard lock(mutex_);
    auto ssid = currentSSID(services, interfaceName);
    if (!ssid) return {wifiError(kErrorNotFound, "The interface is on no network"), {}};
    SavedConfiguration saved{*ssid, {}, std::nullopt};
    if (auto it = enterprise_.find(*ssid); it != enterprise_.end()) saved.enterprise = it->second;
    std::string identifier = UUID::random().string();
    saved_[identifier] = std::move(saved);
    log_.write(Level::Default, fmt::format("Saved the join configuration of {} as {}", interfaceName, identifier));
    return {std::nullopt, identifier};
}

// Puts the interface back on the saved SSID, provided the file still lists that network and the
// interface; these checks precede any change. It does not go through joinLocked, so the login
// counter and the stored password stay as they are. The identifier remains valid and can be
// restored again.
std::optional<Error> WiFiStandIn::restoreJoinConfiguration(const std::string& interfaceName,
                                                          const std::string& identifier) {
    Services services = readServices();
    SSIDChangeHandler changed;
    {
        std::lock_guard lock(mutex_);
        auto it = saved_.find(identifier);
        if (it == saved_.end()) return wifiError(kErrorNotFound, "No such saved join configuration");
        const AccessPoint* accessPoint = accessPointNamed(services, it->second.ssid);
        if (!accessPoint) return wifiError(kErrorNetworkNotFound, "The network was not found");
        if (!hasInterface(services, interfaceName)) return wifiError(kErrorNoInterface, "No such Wi-Fi interface");
        current_[interfaceName] = it->second.ssid;
        lastJoined_[interfaceName] = it->second.ssid;
        updateNetworkState(interfaceName, accessPoint->internet);
        changed = ssidChanged_;
    }
    // Called outside the lock for the same reason as in join.
    if (changed) changed(interfaceName);
    return std::nullopt;
}

std::optional<Error> WiFiStandIn::obtainWiFiRight() {
    if (readServices().rightDenied) return Error("corvane.platform.Authorization", -60005);
    return std::nullopt;
}

// Holds one handler: a new one replaces the old, and an empty one ends the reports. A join that
// has already copied the old handler may still call it after this returns.
std::optional<Error> WiFiStandIn::monitorSSIDChanges(SSIDChangeHandler handler) {
    std::lock_guard lock(mutex_);
    ssidChanged_ = std::move(handler);
    return std::nullopt;
}

}  // namespace platform::wifi
