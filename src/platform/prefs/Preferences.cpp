/*
 * Answers reads of a preference key by searching four places in turn, and passes changes to the
 * store shared by the objects on one file. The constructor settles the home and the path and takes
 * two stores, one for the domain and one for its forced values; an invalid name leaves both null,
 * which the methods test for. The typed reads go through find(), which also tells them whether the
 * value is launch-argument text. Arguments, defaults and the set home live in one process-wide
 * state under one mutex.
 */
#include "platform/prefs/Preferences.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/prefs/LaunchArguments.h"
#include "platform/prefs/PreferenceDomainStore.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// What the process registers once for every domain: launch arguments,
// defaults and the current user's home.
struct ProcessState {
    // Guards the four fields below. It is released before a store is called, so this lock and a
    // store's own lock are not held together.
    std::mutex mutex;
    std::vector<std::string> arguments;
    Dictionary argumentDomain;
    std::map<std::string, Dictionary, std::less<>> defaults;
    std::optional<std::filesystem::path> home;
};

ProcessState& processState() {
    // Built on the first call, which the language makes safe between threads, so code that runs
    // during static initialisation may use it too.
    static ProcessState state;
    return state;
}

const log::Logger& prefsLog() {
    static const log::Logger logger("arvenel.platform", "prefs");
    return logger;
}

std::optional<std::filesystem::path> passwordEntryHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when the system names no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // A uid without an entry returns 0 with a null result, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return std::nullopt;
    if (!result->pw_dir || !*result->pw_dir) return std::nullopt;
    // The entry's strings lie in the local buffer, so the path must be copied out before
    // returning.
    return std::filesystem::path(result->pw_dir);
}

std::filesystem::path currentUserHome() {
    {
        ProcessState& state = processState();
        std::lock_guard lock(state.mutex);
        if (state.home) return *state.home;
    }
    if (auto home = passwordEntryHome()) return *home;
    const char* env = std::getenv("HOME");
    // An unset or empty HOME gives "/", so the home is not left empty here.
    return std::filesystem::path(env && *env ? env : "/");
}

}  // namespace

// The value a read found, and whether it came from the launch arguments (whose
// values are text that the typed reads interpret).
struct Preferences::Found {
    Value value;
    bool fromArguments = false;
};

Preferences::Preferences(std::string domain, PrefUser user, PrefHost host, std::filesystem::path home)
    : domain_(std::move(domain)), user_(user), host_(host), home_(std::move(home)) {
    // The home is settled once, at construction; a later setCurrentUserHome() does not move an
    // existing object to another file.
    if (user_ == PrefUser::Current && home_.empty()) home_ = currentUserHome();
    // Leaves path_ empty and both stores null. Launch arguments and registered defaults can still
    // answer reads of such a domain.
    if (!isValidDomainName(domain_)) return;
    std::filesystem::path folder = user_ == PrefUser::Any
                                       ? fs::underRoot("/var/lib/arvenel/preferences")
                                       : fs::underRoot(home_.string()) / ".config/arvenel/preferences";
    if (host_ == PrefHost::Current) folder /= "host";
    // For example, domain "a.b" with home /home/u and the current host ends in
    // home/u/.config/arvenel/preferences/host/a.b.plist under the root.
    path_ = folder / (domain_ + ".plist");
    store_ = PreferenceDomainStore::forFile(path_);
    forced_ = PreferenceDomainStore::forFile(managedPreferencesFolder() / (domain_ + ".plist"));
}

std::filesystem::path Preferences::managedPreferencesFolder() {
    return fs::underRoot("/var/lib/arvenel/managed-preferences");
}

bool Preferences::isForced(std::string_view key) const { return forced_ && forced_->value(key).has_value(); }

std::filesystem::path Preferences::filePath() const { return path_; }

bool Preferences::isValidDomainName(std::string_view domain) {
    return !domain.empty() && domain.find('/') == std::string_view::npos &&
           domain.find('\0') == std::string_view::npos;
}

std::optional<Preferences::Found> Preferences::find(std::string_view key) const {
    if (forced_) {
        // Marked as not from the arguments, so a forced text "YES" is not turned into a boolean by
        // the argument rules.
        if (auto forced = forced_->value(key)) return Found{std::move(*forced), false};
    }
    ProcessState& state = processState();
    {
        // The lock ends with this block, before the store is asked, so work on the domain file
        // does not hold up other users of the process state.
        std::lock_guard lock(state.mutex);
        if (auto it = state.argumentDomain.find(key); it != state.argumentDomain.end()) {
            return Found{it->second, true};
        }
    }
    if (store_) {
        if (auto stored = store_->value(key)) return Found{std::move(*stored), false};
    }
    // Taken a second time: another thread may change the state between the two locks, so one
    // search is not a snapshot of all the places at one moment.
    std::lock_guard lock(state.mutex);
    if (auto domain = state.defaults.find(domain_); domain != state.defaults.end()) {
        if (auto it = domain->second.find(key); it != domain->second.end()) return Found{it->second, false};
    }
    return std::nullopt;
}

std::optional<Value> Preferences::value(std::string_view key) const {
    if (auto found = find(key)) return std::move(found->value);
    return std::nullopt;
}

std::optional<bool> Preferences::boolValue(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::nullopt;
    // An argument written as a property-list element, such as "<true/>", already has its own type
    // and takes the plain read below.
    if (found->fromArguments && found->value.isString()) return prefs::boolFromArgument(*found->value.stringValue());
    return found->value.boolValue();
}

std::optional<std::int64_t> Preferences::integerValue(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::nullopt;
    if (found->fromArguments && found->value.isString()) {
        // With "-Count 3" the text "3" is converted here; a text "3" from the stored domain goes
        // to the value's own integer read instead.
        return prefs::integerFromArgument(*found->value.stringValue());
    }
    return found->value.integerValue();
}

std::optional<double> Preferences::realValue(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::nullopt;
    if (found->fromArguments && found->value.isString()) return prefs::realFromArgument(*found->value.stringValue());
    return found->value.realValue();
}

std::optional<std::string> Preferences::stringValue(std::string_view key) const {
    auto found = find(key);
    // Argument text needs no conversion here, so fromArguments is not looked at.
    if (!found || !found->value.isString()) return std::nullopt;
    return *found->value.stringValue();
}

std::optional<Data> Preferences::dataValue(std::string_view key) const {
    auto found = find(key);
    if (!found || !found->value.isData()) return std::nullopt;
    return *found->value.dataValue();
}

std::optional<Date> Preferences::dateValue(std::string_view key) const {
    auto found = find(key);
    if (!found) return std::nullopt;
    return found->value.dateValue();
}

std::optional<Array> Preferences::arrayValue(std::string_view key) const {
    auto found = find(key);
    if (!found || !found->value.isArray()) return std::nullopt;
    return *found->value.arrayValue();
}

std::optional<Dictionary> Preferences::dictionaryValue(std::string_view key) const {
    auto found = find(key);
    if (!found || !found->value.isDictionary()) return std::nullopt;
    return *found->value.dictionaryValue();
}

Dictionary Preferences::storedValues() const { return store_ ? store_->values() : Dictionary{}; }

void Preferences::set(std::string_view key, Value value) {
    // For an invalid domain the change is dropped without a report; synchronize() is where the
    // caller learns of it.
    if (store_) store_->set(key, std::move(value));
}

void Preferences::remove(std::string_view key) { set(key, Value()); }

bool Preferences::synchronize(Error* error) {
    if (!store_) {
        if (error) *error = fs::fileError(EINVAL, "store the preferences domain", domain_);
        return false;
    }
    PreferenceDomainStore::CreationSettings settings;
    // For PrefUser::Any the settings keep their defaults, 0644 for files and 0755 for folders.
    if (user_ == PrefUser::Current) {
        // A user's files stay private to that user, and owned by them even when
        // a privileged process writes them.
        settings.fileMode = 0600;
        settings.folderMode = 0700;
        struct stat st {};
        // Only root may give files to another user, so the owner is taken from the home folder
        // just in that case. If the folder cannot be examined, the owner stays as CreationSettings
        // made it.
        if (::geteuid() == 0 && ::stat(fs::underRoot(home_.string()).c_str(), &st) == 0) {
            settings.owner.uid = st.st_uid;
            settings.owner.gid = st.st_gid;
        }
    }
    // Kept locally so the reason can be logged even when the caller passes no `error`; it is moved
    // out only after the log line has used it.
    Error failure;
    if (store_->synchronize(settings, &failure)) return true;
    prefsLog().write(log::Level::Error, fmt::format("Could not save the preferences domain {}: {}", domain_,
                                                    failure.localizedDescription()));
    if (error) *error = std::move(failure);
    return false;
}

void Preferences::registerDefaults(const std::string& domain, const Dictionary& defaults) {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    Dictionary& registered = state.defaults[domain];
    // Merges into what is registered: {A: 1, B: 2} followed by {B: 3} leaves A at 1 and B at 3.
    for (const auto& [key, value] : defaults) registered.insert_or_assign(key, value);
}

void Preferences::setLaunchArguments(const std::vector<std::string>& args) {
    // Parsed before the lock is taken. The result replaces the earlier domain as a whole, so pairs
    // from a previous call do not survive.
    Dictionary domain = prefs::parseLaunchArguments(args);
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    state.arguments = args;
    state.argumentDomain = std::move(domain);
}

std::vector<std::string> Preferences::launchArguments() {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    return state.arguments;
}

void Preferences::setCurrentUserHome(const std::filesystem::path& home) {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    state.home = home;
}

void Preferences::resetProcessState() {
    {
        ProcessState& state = processState();
        std::lock_guard lock(state.mutex);
        state.arguments.clear();
        state.argumentDomain.clear();
        state.defaults.clear();
        state.home.reset();
    }
    // Existing Preferences objects still hold their old stores, so after this they no longer share
    // changes with objects made later on the same file.
    PreferenceDomainStore::forgetAll();
}

}  // namespace platform
