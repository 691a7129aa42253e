// What the new account takes over from the setup user: the tasks before the
// user switch, and the helpers they share with the opportunistic tasks.

#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "flow/prelogin/PreloginTaskSupport.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/Sync.h"

#include <filesystem>

using prelogin::word;

namespace {

// Hands the setup user's choices to the new account as asynchronous requests to the user agent and
// the system daemon. runPreUserSwitchTasks puts most of them under one dispatch group, entering
// before each request and leaving in its reply, then blocks until the group is empty or the bound
// has passed. The network and picture helpers take the group as a parameter because the
// opportunistic tasks call them with none: the network helper then waits for its own answers, the
// picture helper waits for nothing. Accessibility writes stay outside the group and wait domain by
// domain; appearance requests are not waited for.
constexpr const char* kSwitchTasks = "-[PreloginTasksManager runPreUserSwitchTasks]";
constexpr const char* kSwitchBlock = "-[PreloginTasksManager runPreUserSwitchTasks]_block_invoke";
constexpr const char* kAccessibility = "-[PreloginTasksManager _writeAccessibilitySettings]_block_invoke";
constexpr const char* kAppearance = "-[PreloginTasksManager _writeAppearanceSettings]_block_invoke";

// Enters the group (when there is one) and gives the handler that leaves it once.
std::function<void()> enter(const std::shared_ptr<platform::DispatchGroup>& group) {
    // Without a group the handler does nothing, so a reply can call it without knowing which case
    // it is in.
    if (!group) return [] {};
    group->enter();
    // The handler owns a share of the group, so a reply that comes after the waiter gave up still
    // has a live group to leave. It must be called once per enter to keep the count balanced.
    return [group] { group->leave(); };
}

// The agent writes a picture only under the user's own picture folder, so
// only the file's plain name crosses; a path that has none sends nothing.
std::optional<std::string> plainFileName(const std::string& path) {
    // filename() keeps what follows the last separator: "/a/b/me.png" gives "me.png", "/a/b/"
    // gives an empty name and "/a/.." gives "..". The last two are refused.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

struct PictureTexts {
    const char* what;        // "user picture", "user facelet"
    const char* zeroLength;  // the line for an empty path
};

// Sends one picture if its path yields a usable name. A missing path ends silently, an empty one
// with a log line. Missing data does not stop the request: empty data is sent under the name. The
// group is entered only after these checks, because a return after entering would hold the waiter
// until its bound.
void writePicture(const std::shared_ptr<HXUAProtocol>& agent, const std::optional<platform::Data>& data,
                  const std::optional<std::string>& path, const PictureTexts& texts,
                  const std::shared_ptr<platform::DispatchGroup>& group) {
    if (!path) return;
    if (path->empty()) {
        HXLOG_AT(kSwitchTasks, texts.zeroLength);
        return;
    }
    const auto name = plainFileName(*path);
    if (!name) {
        HXLOGF_FAULT_AT(kSwitchTasks, "{} path has no file name, not sent", texts.what);
        return;
    }
    auto leave = enter(group);
    // The handler copies the label into a string of its own, since texts refers to a temporary of
    // the caller that may be gone when the reply comes.
    agent->writeContactsUserPictureData(data.value_or(platform::Data{}), *name,
                                        [what = std::string(texts.what), leave](bool success) {
                                            HXLOGF_AT(kSwitchBlock, "{} {} data.",
                                                      word(success, "Successfully wrote", "Failed to write"), what);
                                            leave();
                                        });
}

}  // namespace

// Blocks its thread twice over: once per domain inside writeAccessibilitySettings, then up to
// groupBound for everything in the group.
void PreloginTasksManager::runPreUserSwitchTasks() {
    HXLOG_AT(kSwitchTasks, "Running pre-user switch tasks");
    SetupStateManager* state = setupStateManager();
    auto agent = state ? state->hxuseragent() : nullptr;
    auto group = std::make_shared<platform::DispatchGroup>();
    // Comes before the state check, so that even without state or agent each enumerated domain
    // gets its log line.
    writeAccessibilitySettings(agent);
    if (!state) return;
    if (agent) {
        persistEnterpriseNetwork(*state, agent, group);
        writeAccountPicturesAndInflection(*state, agent, group);
    }
    if (auto accounts = state->localUserAccountManager()) {
        auto leave = enter(group);
        accounts->resetPasswordPolicyWithCompletion([leave] {
            HXLOG_AT(kSwitchBlock, "Completed resetting password policy");
            leave();
        });
    }
    if (auto daemon = state->systemAdministration()) {
        auto analytics = state->analyticsManager();
        // Without an analytics manager an empty array is sent, so the daemon still gets its
        // request.
        const platform::Value data = analytics ? analytics->analyticsData() : platform::Value(platform::Array{});
        auto leave = enter(group);
        daemon->preserveAnalyticsData(data, [leave](bool success) {
            HXLOGF_AT(kSwitchBlock, "Preserved analytics data with success: {}", success ? 1 : 0);
            leave();
        });
    }
    if (!prelogin::waitForGroup(group, options_.platform.groupBound))
        HXLOG_FAULT_AT(kSwitchTasks, "Pre-user switch tasks did not all answer in time, going on");
}

// An absent SSID means there is no enterprise network to carry over and nothing is sent. Past that
// check wifi is known to be non-null, which the later calls rely on.
void PreloginTasksManager::persistEnterpriseNetwork(SetupStateManager& state, const Agent& agent,
                                                    const std::shared_ptr<platform::DispatchGroup>& group) {
    auto wifi = state.wifiManager();
    const auto ssid = wifi ? wifi->enterpriseNetworkSSID() : std::nullopt;
    if (!ssid) return;
    // Without a group the two requests run one after the other.
    auto sequential = group ? group : std::make_shared<platform::DispatchGroup>();
    // Acts only when the caller gave no group; otherwise the caller's own wait covers both
    // requests. In the sequential case this can block for up to groupBound after each request, so
    // twice that in all.
    auto awaitIfSequential = [&] {
        if (!group && !prelogin::waitForGroup(sequential, options_.platform.groupBound))
            HXLOG_FAULT_AT(kSwitchTasks, "No answer from the agent for the 802.1X settings, going on");
    };
    auto leave = enter(sequential);
    agent->persistEnterpriseNetworkCredentialsForSSID(
        *ssid, wifi->enterpriseNetworkUsername().value_or(platform::Data{}),
        wifi->enterpriseNetworkPassword().value_or(platform::Secret()), [leave](bool success) {
            HXLOGF_AT(kSwitchBlock, "Persisted 802.1X settings {}", word(success, "successfully", "with errors"));
            leave();
        });
    awaitIfSequential();
    // Reassigning leave does not touch the first request, whose handler holds its own copy of the
    // earlier function.
    leave = enter(sequential);
    agent->persistEnterpriseNetworkTrustForSSID(wifi->enterpriseNetworkSSIDString().value_or(""),
                                                wifi->EAPTrustExceptionDictionary(), [leave](bool success) {
                                                    HXLOGF_AT(kSwitchBlock, "{} persisted 802.1X trust",
                                                              word(success, "Successfully", "Failed to"));
                                                    leave();
                                                });
    awaitIfSequential();
}

void PreloginTasksManager::writeAccountPicturesAndInflection(SetupStateManager& state, const Agent& agent,
                                                             const std::shared_ptr<platform::DispatchGroup>& group) {
    auto accounts = state.localUserAccountManager();
    if (!accounts) return;
    writePicture(agent, accounts->contactsUserPictureData(), accounts->contactsUserPictureSavePathExtension(),
                 {"user picture", "user picture path has zero length"}, group);
    writePicture(agent, accounts->faceletData(), accounts->faceletSavePathExtension(),
                 {"user facelet", "facelet path has zero length"}, group);
    const platform::Value inflection = accounts->userChosenInflection();
    // A null inflection means no choice was made, so nothing is sent and the group is not entered.
    if (inflection.isNull()) return;
    auto leave = enter(group);
    agent->setUserSelectedInflection(inflection, [leave](bool success) {
        HXLOGF_AT(kSwitchBlock, "Set user selected inflection with result: {}", success ? 1 : 0);
        leave();
    });
}

// Writes one domain at a time and waits for each answer. The callback captures locals by
// reference, so the enumeration hook must finish calling it before it returns.
void PreloginTasksManager::writeAccessibilitySettings(const Agent& agent) {
    const auto& hooks = options_.platform;
    if (hooks.enumerateAccessibilitySettings) {
        hooks.enumerateAccessibilitySettings([&](const std::string& domain, const platform::Value& settings) {
            if (!agent) {
                // Nothing was sent, so nothing can answer: no need to wait.
                HXLOGF_AT(kAccessibility, "Writing user preferences for {} did timeout", domain);
                return;
            }
            // Each domain gets a fresh wait, shared with the reply handler, so a late answer
            // signals its own domain's wait and not that of the next one.
            auto written = platform::BoundedWait::make(hooks.perUserDefaultsBound);
            agent->writePerUserDefaults(settings, domain, [written, domain](bool success) {
                HXLOGF_AT(kAccessibility, "Update user preferences for {}: {}", domain,
                          word(success, "Successful", "Unsuccessful"));
                written->signal();
            });
            if (!written->wait()) HXLOGF_AT(kAccessibility, "Writing user preferences for {} did timeout", domain);
        });
    }
    writeAppearanceSettings(agent);
}

void PreloginTasksManager::writeAppearanceSettings(const Agent& agent) {
    SetupStateManager* state = setupStateManager();
    if (!agent || !state || state->primaryDrummetType() == HXPrimaryType::MiniDrummet) return;
    const auto& hooks = options_.platform;
    // Automatic switching takes precedence: when it is on, the theme is not read and no fixed
    // appearance is sent.
    if (hooks.appearanceSwitchesAutomatically && hooks.appearanceSwitchesAutomatically()) {
        agent->setAppearanceAutoEnabledWithCompletionBlock([](bool success) {
            HXLOGF_AT(kAppearance, "Set users appearance to auto {}", word(success, "sucessfully", "failed"));
        });
        return;
    }
    // Theme 0 or a missing hook gives light; any other value, such as 1, gives dark.
    const bool light = !hooks.appearanceTheme || hooks.appearanceTheme() == 0;
    agent->setAppearanceLight(light, [light](bool success) {
        HXLOGF_AT(kAppearance, "Set users appearance to {} {}", word(light, "light", "dark"),
                  word(success, "sucessfully", "failed"));
    });
}
