/*
 * Builds the state object over fakes for the prelogin tests and drives the task list to its end.
 * The constructor fills the options with lambdas that read the fixture's own fields, so a test
 * changes an answer of the machine by setting a field. The options themselves reach the manager
 * while makeState runs, so replacing one of them later has no effect on it through the factory. A
 * test usually sets the answers, calls makeState, then forgetCreation, then runTaskList, and reads
 * the recorders last.
 */
#include "PreloginTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "support/RunLoopPump.h"

std::vector<std::string> callsOf(const std::vector<std::string>& all, const std::set<std::string>& names) {
    std::vector<std::string> kept;
    for (const auto& line : all)
        if (names.count(line.substr(0, line.find(' ')))) kept.push_back(line);
    return kept;
}

PreloginFixture::PreloginFixture() {
    HXLogManager::resetSharedManagerForTesting();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    // Empties the fake manager's place; makeState puts in a factory for the real one.
    n.prelogin = nullptr;
    auto& p = options.platform;
    p.enumerateAccessibilitySettings = [this](const PreloginPlatform::SettingsCallback& callback) {
        for (const auto& [domain, settings] : accessibilityDomains) callback(domain, settings);
    };
    p.appearanceTheme = [this] { return theme; };
    p.appearanceSwitchesAutomatically = [this] { return themeSwitchesAutomatically; };
    p.featureEnabled = [this](std::string_view domain, std::string_view flag) {
        return flagsOn.count(std::string(domain) + "/" + std::string(flag)) > 0;
    };
    p.keyboardInputDefault = [] { return std::string("xkb:us"); };
    p.hardwareKind = [] { return std::int64_t{2}; };
    p.sendAnalyticsEvent = [this](const std::string& name, const platform::Value& payload) {
        // On one line: "{did_see = 1;}".
        std::string text;
        // A payload printed as an opening brace, an indented "enabled = 1;" and a closing brace on
        // three lines becomes "{enabled = 1;}". Single spaces stay, as only groups of four are
        // erased.
        for (char ch : payload.description())
            if (ch != '\n') text += ch;
        for (std::size_t at; (at = text.find("    ")) != std::string::npos;) text.erase(at, 4);
        journal.add("event " + name + " " + text);
    };
    options.rules.HXStampPreLoginTasksPerformed = [this] { journal.add("HXStampPreLoginTasksPerformed"); };
    options.rules.HXStampSawCirrantSetup = [this] { journal.add("HXStampSawCirrantSetup"); };
}

PreloginFixture::~PreloginFixture() {
    platform::RunLoop::main().runUntilIdle();
    // The priming tasks use the state object: it goes only after them.
    auto manager = state ? tasks() : nullptr;
    if (manager) {
        EXPECT_TRUE(manager->waitForPrimingTasks(std::chrono::seconds(10)));
    }
    // The state object goes before the shared record and log manager are reset under it.
    state.reset();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXLogManager::resetSharedManagerForTesting();
}

std::shared_ptr<SetupStateManager> PreloginFixture::makeState(HXPrimaryType primary, HXSecondaryType secondary) {
    // A first-boot run has an agent once its account exists.
    if (n.localAccounts) n.localAccounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{501});
    auto factories = n.factories();
    // Runs when the manager is made, so it takes the options as the test has set them by then.
    factories.preloginTasksManager = [this] { return std::make_shared<PreloginTasksManager>(options); };
    state = SetupStateManager::create(primary, secondary, 501, std::move(factories), n.appDelegate.get());
    return state;
}

std::shared_ptr<PreloginTasksManager> PreloginFixture::tasks() const {
    // Needs a state object; gives null if its manager is of another type.
    return std::dynamic_pointer_cast<PreloginTasksManager>(state->preloginTasksManager());
}

void PreloginFixture::runTaskList() {
    // Shared with the completion, which may still run after this function has given up waiting.
    auto completions = std::make_shared<std::atomic<int>>(0);
    tasks()->runPreloginTasksWithCompletion([completions] { ++*completions; });
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completions->load() > 0; }))
        << "the task list never completed";
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions->load(), 1);
}

// The checks for null allow for fakes a test has emptied. Fakes not named here, such as
// expressSetup and proximitySetup, keep their records, so counts on them start at creation.
void PreloginFixture::forgetCreation() {
    if (n.systemAdministration) n.systemAdministration->calls.clear();
    if (n.userAgent) n.userAgent->calls.clear();
    if (n.analytics) n.analytics->calls.clear();
    if (n.launchPreferences) n.launchPreferences->calls.clear();
    if (n.bastilMode) n.bastilMode->calls.clear();
    if (n.wareport) n.wareport->calls.clear();
    if (n.softwareUpdate) n.softwareUpdate->calls.clear();
    journal.clear();
}
