/*
 * Gives each eligibility test its own machine files, fakes and log, and clears the process-wide
 * state the rules leave behind. The constructor and destructor make the same three resets, so a
 * test neither inherits nor passes on kept answers. The setters write property lists under the
 * temporary root, and a second call replaces the earlier file. makeState() then builds a state
 * object over the fakes, and ruleLines() returns what was logged after that.
 */
#include "EligibilityTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

EligibilityTest::EligibilityTest() {
    HXLogManager::resetSharedManagerForTesting();
    HXResetEligibilityCachesForTesting();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    setSystemVersion("15.2.1");
}

EligibilityTest::~EligibilityTest() {
    HXResetEligibilityCachesForTesting();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXLogManager::resetSharedManagerForTesting();
}

void EligibilityTest::setDebugValues(const platform::Value& values) {
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
    // Debug files are trusted only when root owns them and nobody else can write them.
    auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(values));
    // Giving a file to root needs privileges, so a test that sets debug values reports a failure
    // here when run as an ordinary user.
    EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
}

void EligibilityTest::setSystemVersion(const std::string& productVersion, const std::string& buildVersion) {
    root.write("/etc/arvenel/system-version.plist",
               platform::plist::serialize(platform::Value::dictionary(
                   {{"ProductVersion", productVersion}, {"ProductBuildVersion", buildVersion}})));
}

void EligibilityTest::setServiceFacts(const std::string& name, const platform::Value& facts) {
    root.write("/var/lib/arvenel/services/" + name + ".plist", platform::plist::serialize(facts));
}

std::shared_ptr<SetupStateManager> EligibilityTest::makeState(HXPrimaryType primary, bool withCirrantManager) {
    SetupStateManagerFactories factories;
    // Read once, when the state is made: changing withAgent or replacing agent afterwards does not
    // affect a state that already exists.
    auto theAgent = withAgent ? agent : nullptr;
    factories.userAgent = [theAgent](std::uint32_t) { return theAgent; };
    // These factories hold a pointer to the fixture, so a state that may still call them must not
    // outlive the test.
    factories.analyticsManager = [this] { return analytics; };
    factories.systemAdministration = [this] { return daemon; };
    factories.cirrantUtilities = [this] { return utilities; };
    factories.mdmSkipKeyManager = [this] { return skipKeys; };
    factories.networkingManager = [this](SetupStateManager&) { return networking; };
    // Without the flag both factories stay unset, which lets a test try a state that has no such
    // manager.
    if (withCirrantManager) {
        factories.cirrantManager = [this] { return cirrant; };
        factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return cirrant; };
    }
    const std::uint32_t uid = primary == HXPrimaryType::MiniDrummet ? 501 : 0;
    auto state = SetupStateManager::create(primary, HXSecondaryType::None, uid, std::move(factories));
    // Building the state may log lines and call the agent. Clearing both afterwards means tests
    // count only what the rules themselves do.
    capture.clear();
    agent->calls.clear();
    return state;
}

std::vector<std::string> EligibilityTest::ruleLines() const {
    std::vector<std::string> lines;
    // A result other than 0 means the line does not begin with the prefix, so a line that merely
    // mentions it further on is kept.
    for (const auto& entry : capture.entries())
        if (entry.text.find("Debug value for key") != 0 && entry.text.find("Test value for key") != 0)
            lines.push_back(entry.text);
    return lines;
}
