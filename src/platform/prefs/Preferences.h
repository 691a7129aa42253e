#pragma once
// Preference domains stored as XML property lists under the root:
//   any user:     var/lib/arvenel/preferences/<domain>.plist
//                 (current host: var/lib/arvenel/preferences/host/<domain>.plist)
//   current user: <home>/.config/arvenel/preferences/<domain>.plist
//                 (current host: .../preferences/host/<domain>.plist)
// A read looks at forced values first, then launch arguments ("-Key value"),
// then the stored domain, then registered defaults. Typed reads answer nothing for a value of
// another type (the first place that has the key decides; a value of the wrong
// type there does not fall through to a lower place). Writes are atomic.
//
// Forced values: what a management profile imposes on a domain, for every
// user and host, in var/lib/arvenel/managed-preferences/<domain>.plist under
// the root (written by root only; `managedPreferences` of a machine
// description). A forced key wins over every other place, a set() of it is
// kept but never read while the key stays forced, and isForced() tells a
// caller that the value is the management's, not the person's. The program
// only reads these files.
//
// The current user's home, in this order: the `home` given to the
// constructor; the one set with setCurrentUserHome() (a sandbox run sets the
// home of the user it believes it runs as); the home of the password entry of
// the process's real uid; $HOME. It is a path of the system and is resolved
// under the root like every other path.
//
// All objects on one domain file in a process share one cache: a set() through
// one is seen at once through the others, and synchronize() through any of
// them writes the changes of all. The cache re-reads the file whenever it
// changed on disk (another process wrote it), keeping the changes not yet
// written on top. Every member may be called from any thread.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PrefUser { Any, Current };
enum class PrefHost { Any, Current };

class PreferenceDomainStore;

class Preferences {
public:
    // The domain of values shared by every application.
    static constexpr const char* kAnyApplication = "arvenel.global";

    // `home` is the current user's home folder as a path of the system
    // (resolved under the root); empty means the process user's home.
    // A domain name that could leave its folder (empty, or holding '/' or a
    // NUL) stores nothing: reads find no stored value, synchronize() fails.
    Preferences(std::string domain, PrefUser user = PrefUser::Current, PrefHost host = PrefHost::Any,
                std::filesystem::path home = {});

    const std::string& domain() const { return domain_; }
    // Where the domain is stored, under the root (empty for an invalid domain).
    std::filesystem::path filePath() const;

    std::optional<Value> value(std::string_view key) const;
    // Launch arguments are text: the boolean read takes "YES"/"NO", "true"/
    // "false" and "1"/"0" (any case) from them, the number reads take decimal
    // text. Stored values and defaults must have the type itself.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    // Integers read as reals too.
    std::optional<double> realValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<Data> dataValue(std::string_view key) const;
    std::optional<Date> dateValue(std::string_view key) const;
    std::optional<Array> arrayValue(std::string_view key) const;
    std::optional<Dictionary> dictionaryValue(std::string_view key) const;
    // Whether management forces `key` in this domain (whatever its type).
    bool isForced(std::string_view key) const;
    // The folder of the forced domains, under the root.
    static std::filesystem::path managedPreferencesFolder();

    // The whole stored domain, with changes not yet synchronised (launch
    // arguments and defaults not included).
    Dictionary storedValues() const;

    // Changes are kept in memory until synchronize(), which writes the domain
    // file atomically. set() of a null value removes the key.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    // Writes the changes (only when the stored domain would differ; keys this
    // process never touched are kept as the file has them) and picks up what
    // other processes wrote. On failure the changes stay pending, the file is
    // as it was, and `error` says why.
    bool synchronize(Error* error = nullptr);

    // Defaults registered for the process, per domain, below stored values.
    // A later registration of a key replaces the earlier one.
    static void registerDefaults(const std::string& domain, const Dictionary& defaults);
    // The launch arguments of the process (without the program's name), read
    // before the stored domain of every domain, as the process's argument
    // domain does. An argument "-Key" followed by an argument that does not
    // begin with '-' (or that is a negative number) gives Key that value; a
    // later pair replaces an earlier one. The value is text, unless it is an
    // XML property-list element ("<integer>3</integer>", "<true/>",
    // "<array>...</array>") that parses, which gives that value.
    static void setLaunchArguments(const std::vector<std::string>& args);
    // The launch arguments as given to setLaunchArguments().
    static std::vector<std::string> launchArguments();
    // The home of the current user for objects constructed without one.
    static void setCurrentUserHome(const std::filesystem::path& home);
    // Forgets registered defaults, launch arguments, the current user's home
    // and the cached domains (tests).
    static void resetProcessState();

    // Whether `domain` can name a domain file.
    static bool isValidDomainName(std::string_view domain);

private:
    struct Found;
    std::optional<Found> find(std::string_view key) const;

    std::string domain_;
    PrefUser user_;
    PrefHost host_;
    std::filesystem::path home_;
    std::filesystem::path path_;
    std::shared_ptr<PreferenceDomainStore> store_;
    std::shared_ptr<PreferenceDomainStore> forced_;
};

}  // namespace platform
