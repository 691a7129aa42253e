/*
 * Turns the shared objects of the plug-in folder into an ordered list of live plug-in objects, and
 * posts or removes the notification that first-login work is still running. The path of a plug-in
 * is folder listing, opening of the file, reading of its identifier, filtering, creation of its
 * object, removal of duplicates and sorting. Calls into plug-in code that may throw are wrapped,
 * and a plug-in that throws is dropped or treated as having no special wishes. The cached lists
 * keep their plug-ins loaded until the process ends.
 */
#include "flow/firstlogin/HXFirstLoginPlugins.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "platform/fs/Root.h"
#include "platform/power/PowerFacts.h"
#include "platform/plugins/TrustedSharedObject.h"
#include "platform/usernotifications/UserNotificationCenter.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>

namespace {

using platform::plugins::TrustedSharedObject;

constexpr const char* kListName = "_HXFirstLoginPlugins";
constexpr const char* kLoadName = "_HXFirstLoginPluginFromBundle";

// One plug-in file, opened.
struct Bundle {
    std::filesystem::path path;
    // Shared with the deleter of the plug-in object, so the code stays loaded after this Bundle is
    // gone.
    std::shared_ptr<TrustedSharedObject> library;
    std::string identifier;  // empty when it has none
};

std::optional<Bundle> openBundle(const std::filesystem::path& path) {
    std::string why;
    auto library = TrustedSharedObject::load(path, &why);
    if (!library) {
        HXLOGF_AT(kListName, "First Login Plugins: refusing plugin at path: {} ({})", path.string(), why);
        return std::nullopt;
    }
    Bundle bundle{path, library, {}};
    // A missing export or a null text leaves the identifier empty. That is not an error yet:
    // _HXFirstLoginPlugins reports it and drops the file.
    if (auto* identifier = library->function<HXFirstLoginPluginBundleIdentifierFunction>("HXFirstLoginPluginBundleIdentifier")) {
        if (const char* text = identifier()) bundle.identifier = text;
    }
    return bundle;
}

// The plug-in object of an opened file (the principal class's instance).
HXFirstLoginPlugin pluginFromBundle(const Bundle& bundle) {
    const std::string path = bundle.path.string();
    auto* make = bundle.library->function<HXFirstLoginPluginPrincipalClassFunction>("HXFirstLoginPluginPrincipalClass");
    if (!make) {
        HXLOGF_AT(kLoadName, "First Login Plugins: Failed to get principal class for {}", path);
        return nullptr;
    }
    auto* version =
        bundle.library->function<HXFirstLoginPluginConfigurationVersionFunction>("HXFirstLoginPluginConfigurationVersion");
    // Checked before the instance is made, because an object built for another layout of the
    // interface could not be called through this one.
    if (!version || version() != kHXFirstLoginConfigurationVersion) {
        HXLOGF_AT(kLoadName, "First Login Plugins: Principal class for {} does not conform to protocol", path);
        return nullptr;
    }
    // An exception from the plug-in's factory ends up as null, so both kinds of failure take the
    // one path below.
    HXFirstLoginConfiguration* raw = nullptr;
    try {
        raw = make();
    } catch (...) {
        raw = nullptr;
    }
    if (!raw) {
        HXLOGF_AT(kLoadName, "First Login Plugins: Failed to init plugin object for {}", path);
        return nullptr;
    }
    // The object keeps its code loaded for as long as it lives.
    HXFirstLoginPlugin plugin(raw, [library = bundle.library](HXFirstLoginConfiguration* object) { delete object; });
    // A trial call whose result is dropped: a plug-in that cannot even name itself is rejected
    // here. Returning null destroys the object through the deleter above, while the bundle still
    // holds the library.
    try {
        (void)plugin->pluginIdentifier();
    } catch (const std::exception& exception) {
        HXLOGF_AT(kLoadName, "First Login Plugins: Exception querying '{}' for id on load: {}", path, exception.what());
        return nullptr;
    } catch (...) {
        HXLOGF_AT(kLoadName, "First Login Plugins: Exception querying '{}' for id on load: {}", path, "unknown");
        return nullptr;
    }
    return plugin;
}

std::filesystem::path pluginFolder() { return platform::fs::underRoot(kHXFirstLoginPluginFolder); }

// The plug-in files of a trusted folder, in name order.
std::vector<std::filesystem::path> pluginFiles() {
    std::vector<std::filesystem::path> files;
    const auto folder = pluginFolder();
    std::string why;
    if (!TrustedSharedObject::folderIsTrusted(folder, &why)) {
        // A folder that does not exist just means that no plug-ins are installed, so it is not
        // logged.
        if (why != "missing") HXLOGF_AT(kListName, "First Login Plugins: refusing the plugin folder: {}", why);
        return files;
    }
    std::error_code error;
    // If the folder cannot be opened, the error code form yields an empty range instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == kHXFirstLoginPluginExtension) files.push_back(entry.path());
    // Directory order is unspecified. Sorting by path makes it predictable which of two files with
    // the same identifier is met first, and so which one is used.
    std::sort(files.begin(), files.end());
    return files;
}

// Called from inside the sort's comparison, where an exception would abandon the whole ordering; a
// failure therefore becomes an empty identifier.
std::string identifierOf(const HXFirstLoginConfiguration& plugin) {
    try {
        return plugin.pluginIdentifier();
    } catch (...) {
        return {};
    }
}

// Both an unimplemented and a throwing dependency query count as no dependencies.
bool dependsOn(const HXFirstLoginConfiguration& a, const std::string& identifier) {
    std::optional<std::vector<std::string>> dependencies;
    try {
        dependencies = a.pluginDependencies();
    } catch (...) {
        return false;
    }
    return dependencies && std::find(dependencies->begin(), dependencies->end(), identifier) != dependencies->end();
}

bool mustRunFirst(const HXFirstLoginConfiguration& plugin) {
    try {
        return plugin.mustRunFirst().value_or(false);
    } catch (...) {
        return false;
    }
}

// Each plug-in after those of `group` it depends on; ties and cycles by the
// group's order.
std::vector<HXFirstLoginPlugin> dependencyOrder(std::vector<HXFirstLoginPlugin> group) {
    std::vector<HXFirstLoginPlugin> ordered;
    while (!group.empty()) {
        // Takes the first plug-in that needs nothing still waiting in the group. With A, B, C
        // where A needs C, the rounds take B, then C, then A. Leaving out the candidate itself
        // keeps a self-dependency from blocking it. Dependencies outside the group are not seen
        // here and hold nothing back.
        auto ready = std::find_if(group.begin(), group.end(), [&](const HXFirstLoginPlugin& candidate) {
            return std::none_of(group.begin(), group.end(), [&](const HXFirstLoginPlugin& other) {
                return other != candidate && dependsOn(*candidate, identifierOf(*other));
            });
        });
        if (ready == group.end()) ready = group.begin();  // a cycle: take the first
        ordered.push_back(*ready);
        group.erase(ready);
    }
    return ordered;
}

}  // namespace

const std::vector<std::string>& HXFirstLoginKnownPluginIdentifiers() {
    static const std::vector<std::string> identifiers{"corvane.flplugin.Calendar", "corvane.flplugin.Mail"};
    return identifiers;
}

const std::map<std::string, std::string>& HXFirstLoginPluginNames() {
    static const std::map<std::string, std::string> names{{"corvane.flplugin.Mail", "Mail"}};
    return names;
}

// Relates two plug-ins and is no comparison for std::sort. If A needs B and C is unrelated to
// both, with none of them in the must-run-first group, A and C as well as B and C compare as 0 but
// A and B as 1, which is not a consistent ordering.
int HXFirstLoginPluginCompare(const HXFirstLoginConfiguration& a, const HXFirstLoginConfiguration& b) {
    const bool aFirst = mustRunFirst(a), bFirst = mustRunFirst(b);
    if (aFirst != bFirst) return aFirst ? -1 : 1;
    if (aFirst) return 0;
    const bool aNeedsB = dependsOn(a, identifierOf(b)), bNeedsA = dependsOn(b, identifierOf(a));
    // Equal covers two cases: neither needs the other, or both do, and a mutual dependency has no
    // winner.
    if (aNeedsB == bNeedsA) return 0;
    return aNeedsB ? 1 : -1;
}

// Sorts by identifier first, so that dependencyOrder, which falls back on the incoming order,
// settles ties and cycles by identifier.
void HXFirstLoginSortPlugins(std::vector<HXFirstLoginPlugin>& plugins) {
    std::stable_sort(plugins.begin(), plugins.end(), [](const HXFirstLoginPlugin& a, const HXFirstLoginPlugin& b) {
        return identifierOf(*a) < identifierOf(*b);
    });
    std::vector<HXFirstLoginPlugin> first, rest;
    // The groups are ordered separately, so a dependency across them moves nothing: a
    // must-run-first plug-in stays ahead even of one it depends on.
    for (auto& plugin : plugins) (mustRunFirst(*plugin) ? first : rest).push_back(plugin);
    plugins = dependencyOrder(std::move(first));
    for (auto& plugin : dependencyOrder(std::move(rest))) plugins.push_back(std::move(plugin));
}

HXFirstLoginPlugin HXFirstLoginPluginWithIdentifier(const std::string& identifier) {
    for (const auto& path : pluginFiles()) {
        auto bundle = openBundle(path);
        // The first match decides. If its object cannot be made the answer is null, and later
        // files with the same identifier are not tried.
        if (bundle && bundle->identifier == identifier) return pluginFromBundle(*bundle);
    }
    return nullptr;
}

// Without `filter`, `inList` has no effect.
std::vector<HXFirstLoginPlugin> _HXFirstLoginPlugins(bool filter, bool inList) {
    const auto& known = HXFirstLoginKnownPluginIdentifiers();
    std::vector<HXFirstLoginPlugin> collected;
    std::set<std::string> seen;
    for (const auto& path : pluginFiles()) {
        auto bundle = openBundle(path);
        if (!bundle) continue;
        // A file without an identifier counts as unlisted, so under a filter it shows up, and is
        // reported, only when the unlisted plug-ins are asked for.
        const bool listed =
            !bundle->identifier.empty() && std::find(known.begin(), known.end(), bundle->identifier) != known.end();
        // Skipped before its object is made. The file has been opened by then, as its identifier
        // is needed to decide.
        if (filter && listed != inList) continue;
        auto plugin = pluginFromBundle(*bundle);
        // The identifier is recorded as seen only once an object exists, so a file that fails to
        // give one does not shut out a later file with the same identifier.
        if (bundle->identifier.empty()) {
            HXLOGF_AT(kListName, "First Login Plugins: Failed to get bundle identifier for plugin at path: {}", path.string());
        } else if (!plugin) {
            HXLOGF_AT(kListName, "First Login Plugins: Failed to get plugin object for plugin at path: {}", path.string());
        } else if (!seen.insert(bundle->identifier).second) {
            HXLOGF_AT(kListName, "First Login Plugins: duplicate plugins on disk with id '{}', only one will be used",
                      bundle->identifier);
        } else {
            collected.push_back(std::move(plugin));
        }
    }
    HXFirstLoginSortPlugins(collected);
    return collected;
}

// The static is filled by the first call and never refreshed: plug-ins installed later are not
// seen by this process. The same holds for the list of the others.
const std::vector<HXFirstLoginPlugin>& HXFirstLoginPluginsCachedFiltered() {
    static const std::vector<HXFirstLoginPlugin> plugins = _HXFirstLoginPlugins(true, true);
    return plugins;
}

const std::vector<HXFirstLoginPlugin>& HXFirstLoginPluginsCachedOthers() {
    static const std::vector<HXFirstLoginPlugin> plugins = _HXFirstLoginPlugins(true, false);
    return plugins;
}

std::vector<HXFirstLoginPlugin> HXFirstLoginAllPlugins() { return _HXFirstLoginPlugins(false, false); }

// MARK: - The still-running notification

namespace {

constexpr const char* kStillWorkingIdentifier = "corvane.Arvenel.FirstLoginStillWorking";
constexpr const char* kNotificationCentre = "corvane.Arvenel";
constexpr const char* kClockImage = "/usr/lib/arvenel/Arvenel/Clock";

}  // namespace

void HXFirstLoginDeliverStillOptimizingNotification() {
    HXLOG_AT("HXFirstLoginDeliverStillOptimizingNotification", "HXFirstLoginDeliverStillOptimizingNotification");
    // The presence of a battery picks between the portable and the desktop wording.
    const bool portable = platform::power::PowerFacts::fromMachine().powerSource.batteryPresent;
    platform::usernotifications::UserNotification notification;
    notification.identifier = kStillWorkingIdentifier;
    notification.userInfo = platform::Dictionary{{"uid", platform::Value(kStillWorkingIdentifier)}};
    notification.title = PelwickStrings::localized("FIRST_LOGIN_STILL_RUNNING_TITLE");
    notification.informativeText = PelwickStrings::localized(portable ? "FIRST_LOGIN_STILL_RUNNING_TEXT_PORTABLE"
                                                                      : "FIRST_LOGIN_STILL_RUNNING_TEXT_DESKTOP");
    notification.displayStyle = 2;
    notification.identityImageStyle = 1;
    notification.vanishesOnCancel = false;
    notification.hasActionButton = false;
    notification.otherButtonTitle = PelwickStrings::localized("CLOSE_BUTTON");
    notification.persistent = false;
    notification.identityImage = kClockImage;
    platform::usernotifications::UserNotificationCenter(kNotificationCentre).deliverNotification(notification);
}

void HXFirstLoginDismissStillOptimizingNotification() {
    HXLOG_AT("HXFirstLoginDismissStillOptimizingNotification", "HXFirstLoginDismissStillOptimizingNotification");
    platform::usernotifications::UserNotificationCenter(kNotificationCentre).removeAllDeliveredNotifications();
}
