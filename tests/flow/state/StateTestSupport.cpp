/*
 * Puts process-wide state into a known condition around each test and gives tests shortcuts to
 * write machine files and search the log. The constructor body runs once root and capture exist,
 * and clears preferences, the per-user record, marker caches and the accent color before the test
 * does anything. The destructor body runs while both members are still alive.
 */
#include "StateTestSupport.h"

#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/HXSetupResumeCookie.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>

StateTest::StateTest() {
    platform::RunLoop::main();
    platform::Preferences::resetProcessState();
    platform::Preferences::setCurrentUserHome("/home/tester");
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXResetMarkerCachesForTesting();
    HXResetSetupResumeAccentColorForTesting();
}

StateTest::~StateTest() {
    // Work still queued runs here first, so that it cannot put back state the two resets below
    // have cleared.
    platform::RunLoop::main().runUntilIdle();
    platform::Preferences::resetProcessState();
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

void StateTest::makeInternalBuild() {
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
}

void StateTest::setSystemVersion(const std::string& productVersion, const std::string& buildVersion) {
    root.write("/etc/arvenel/system-version.plist",
               platform::plist::serialize(platform::Value::dictionary(
                   {{"ProductName", "Kivo"}, {"ProductVersion", productVersion}, {"ProductBuildVersion", buildVersion}})));
}

bool StateTest::logged(const std::string& text) const {
    // One local copy supplies both iterators, so begin and end belong to the same container.
    const auto texts = capture.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool StateTest::loggedStartingWith(const std::string& prefix) const {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); });
}
