/*
 * Checks the lists of services and how one service is switched on an account.
 * HXCirrantSetServiceEnabled takes an identifier, finds the account service behind it, and either
 * logs a refusal or records a switch; the in-memory account keeps those records and the log
 * capture keeps the lines, and the tests compare both. Delayed services take a path through the
 * clock, so their test installs a manual one. Clock and preferences are process-wide, so the tests
 * that change them put them back at the end.
 */
#include "cloudaccount/support/CirrantServiceLists.h"
#include "cloudaccount/support/CirrantServiceSwitching.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::Value;
using platform::cloudaccounts::InMemoryAccountServices;
using platform::cloudaccounts::ServiceState;
using platform::cloudaccounts::ServiceSwitchRecord;
using namespace CirrantService;

TEST(CirrantServiceLists, TheListsHoldTheirServicesInOrder) {
    const CirrantServiceList delayed{kContacts, kBookmarks, kReminders, kHome, kNews, kStocks};
    EXPECT_EQ(CirrantDelayedEnableServices(), delayed);
    CirrantServiceList defaults = delayed;
    // The default list is the delayed list followed by these six. The vectors are compared in
    // order, so moving a service fails as much as dropping one.
    defaults.insert(defaults.end(), {kDeviceLocator, kMail, kNotes, kDocumentsAndData, kCalendars, kPhotos});
    EXPECT_EQ(CirrantDefaultServicesToEnable(), defaults);
    EXPECT_EQ(CirrantSyncServiceList(), (CirrantServiceList{kBookmarks, kMail, kNotes, kContacts, kReminders, kCalendars}));
    EXPECT_EQ(CirrantCalendarServiceList(), (CirrantServiceList{kCalendars, kReminders}));
}

class CirrantServiceSwitchingTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryAccountServices> account = std::make_shared<InMemoryAccountServices>();
    platform::log::Capture log;
    testing_support::TempRoot root;
};

TEST_F(CirrantServiceSwitchingTest, EachServiceIsSwitchedAsItsRowSays) {
    struct Case {
        std::string identifier;
        bool enable;
        // When empty, the service is not set on the account at all, which differs from a service
        // that is there but may not be changed.
        std::optional<ServiceState> service;  // of the row's service; nothing: missing
        std::string line;
        std::optional<ServiceSwitchRecord> switched;
    };
    const ServiceState on{};
    // The first field being false makes a service refuse a change in either direction; the rows
    // below use it for both enabling and disabling.
    const ServiceState fixed{false, false, {}};
    const ServiceState mail{true, false, {{"EmailAddress", Value("ada@cirrant.net")}}};
    // An address that is present but empty counts as no address, so Mail is not switched.
    const ServiceState noAddress{true, false, {{"EmailAddress", Value("")}}};
    // Several identifiers share one account service. Desktop and Documents both switch
    // kDocumentsAndData with 96, while kPhotos and kCirrantPhotos both switch kPhotos and differ
    // only in 160 against 288. The Mail line carries the address cut to its last four characters,
    // "....net". The last row has its service on the account and is still refused, because the
    // identifier is unknown.
    const std::vector<Case> cases{
        {kDeviceLocator, true, on, "Enabling Cirrant Seekra Kivo", ServiceSwitchRecord{kDeviceLocator, true, {}}},
        {kDeviceLocator, false, on, "Enabling Cirrant Seekra Kivo", ServiceSwitchRecord{kDeviceLocator, false, {}}},
        {kDeviceLocator, false, std::nullopt, "No Cirrant Seekra Kivo service available to enable", {}},
        {kDeviceLocator, false, fixed, "Cirrant Seekra Kivo cannot be disabled on this machine for this user.", {}},
        {kMail, true, mail, "....net Cirrant Mail: enabled", ServiceSwitchRecord{kMail, true, {}}},
        {kMail, false, std::nullopt, "No Cirrant Mail service available to disabled", {}},
        {kMail, true, noAddress, "Could not enable Cirrant Mail, no address specified by QJService", {}},
        {kNotes, false, on, "Disabling Cirrant Notes", ServiceSwitchRecord{kNotes, false, {}}},
        {kNotes, true, fixed, "Cirrant Notes cannot be enabled on this machine for this user.", {}},
        {kDocumentsAndData, true, on, "Enabling Cirrant Documents & Data", ServiceSwitchRecord{kDocumentsAndData, true, {}}},
        {kDesktop, true, on, "Enabling Cirrant Desktop and Documents", ServiceSwitchRecord{kDocumentsAndData, true, 96}},
        {kDocuments, false, on, "Disabling Cirrant Desktop and Documents", ServiceSwitchRecord{kDocumentsAndData, false, 96}},
        {kDocuments, true, std::nullopt, "No Cirrant Desktop and Documents service available to enable", {}},
        {kPhotos, true, on, "Enabling Media Stream", ServiceSwitchRecord{kPhotos, true, 160}},
        {kCirrantPhotos, true, on, "Enabling Cirrant Photos", ServiceSwitchRecord{kPhotos, true, 288}},
        {kCirrantPhotos, true, fixed, "Cirrant Photos cannot be enabled on this machine for this user.", {}},
        {kCalendars, true, on, "Enabling Calendars", ServiceSwitchRecord{kCalendars, true, 3}},
        {"corvane.Dataclass.Unknown", true, on, "Failed trying to enable unknown service corvane.Dataclass.Unknown", {}},
    };
    // Where an identifier is switched through another service, the state has to be set on that
    // one; identifiers not listed here stand for themselves.
    const std::map<std::string, std::string> serviceOf{{kDesktop, kDocumentsAndData}, {kDocuments, kDocumentsAndData},
                                                       {kCirrantPhotos, kPhotos}};
    for (const auto& c : cases) {
        // A new account for each row, so its record holds the switches of that row alone; the log
        // is cleared below for the same reason.
        account = std::make_shared<InMemoryAccountServices>();
        account->setSignedIn(true);
        const auto it = serviceOf.find(c.identifier);
        if (c.service) account->setService(it == serviceOf.end() ? c.identifier : it->second, *c.service);
        log.clear();
        HXCirrantSetServiceEnabled(account, c.identifier, c.enable);
        // The whole log is compared, so each row has to write exactly one line.
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line}) << c.identifier << " " << c.enable;
        const auto switches = account->switches();
        if (c.switched) {
            EXPECT_EQ(switches, std::vector<ServiceSwitchRecord>{*c.switched}) << c.identifier;
        } else {
            EXPECT_TRUE(switches.empty()) << c.identifier;
        }
    }
}

TEST_F(CirrantServiceSwitchingTest, WithoutAnAccountNothingIsSwitched) {
    // The account exists but was not signed in, which gives the same line as the null pointer in
    // the next call.
    HXCirrantSetServiceEnabled(account, kNotes, true);
    HXCirrantSetServiceEnabled(nullptr, kNotes, true);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Failed to retrieve QJ_Account", "Failed to retrieve QJ_Account"}));
    EXPECT_TRUE(account->switches().empty());
}

TEST_F(CirrantServiceSwitchingTest, ADelayedServiceIsSwitchedAfterItsDelayAndIsCheckedFirstInBothDirections) {
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before a switch is requested, so the delay is measured on this clock and passes
    // only when the test advances it.
    platform::Clock::install(clock);
    account->setSignedIn(true);
    account->setService(kContacts, ServiceState{});
    // On, but not changeable, so switching it off has to be refused.
    account->setService(kReminders, ServiceState{false, true, {}});

    HXCirrantSetServiceEnabled(account, kReminders, false);
    // The clock has not moved yet, so the refusal comes at once and not after the delay.
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Cirrant service '" + std::string(kReminders) +
                                       "' cannot be disabled on this machine for this user."});
    log.clear();

    EXPECT_TRUE(EnableCirrantServices(account, {kContacts}));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Enabling '" + std::string(kContacts) + "' after a 3.00 second delay"});
    // 2999 ms leaves the switch one millisecond short of its 3 seconds; the next advance reaches
    // exactly 3000.
    clock->advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(account->switches().empty()) << "not before the delay";
    clock->advance(std::chrono::milliseconds(1));
    // The switch runs on a worker thread of the global queue: a bounded wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (account->switches().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(account->switches(), (std::vector<ServiceSwitchRecord>{{kContacts, true, {}}}));
    // Uses contains because the log still holds the line about the delay from before.
    EXPECT_TRUE(log.contains("Enabling Cirrant service '" + std::string(kContacts) + "'"));
    // Takes the manual clock out again; otherwise later tests in this process would wait on a
    // clock that nobody advances.
    platform::Clock::install(nullptr);
}

TEST_F(CirrantServiceSwitchingTest, TheDebugDelayCountsOnlyOnInternalBuilds) {
    // Sets a delay of 7 seconds, which has no effect until the build record below marks the build
    // as internal; until then the answer stays at 3.
    root.write("/home/ada/.config/arvenel/preferences/corvane.Arvenel.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>HXDebugPostLoginDelay</key><integer>7</integer></dict></plist>)");
    // Points the preferences at the home folder whose file was just written; the reset at the end
    // undoes this for the tests that follow.
    platform::Preferences::setCurrentUserHome("/home/ada");
    EXPECT_EQ(CirrantDelayedSwitchDelay(), std::chrono::seconds(3));
    root.write("/etc/arvenel/build.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>InternalContent</key><true/></dict></plist>)");
    EXPECT_EQ(CirrantDelayedSwitchDelay(), std::chrono::seconds(7));
    platform::Preferences::resetProcessState();
}

TEST_F(CirrantServiceSwitchingTest, DesktopAndDocumentsStateAndAvailability) {
    struct Case {
        const char* what;
        bool signedIn;
        ServiceState documents;
        std::string identifier;
        bool enabled;
        bool available;
    };
    const platform::Dictionary homeOn{{"cirrantHomeEnabled", Value(true)}, {"cirrantHomeAvailable", Value(true)}};
    // Enabled needs the service to be on and the home-enabled flag to be a true boolean; available
    // needs it to be changeable and the home-available flag set. The number 1 does not count as
    // true. Desktop can be available yet is reported as not enabled, and kDocumentsAndData itself
    // ignores the home flags.
    const std::vector<Case> cases{
        {"documents on with home", true, {true, true, homeOn}, kDocuments, true, true},
        {"documents on without home", true, {true, true, {}}, kDocuments, false, false},
        {"home as a number is not true", true, {true, true, {{"cirrantHomeEnabled", Value(1)}}}, kDocuments, false, false},
        {"desktop is never reported on", true, {true, true, homeOn}, kDesktop, false, true},
        {"a fixed service is not available", true, {false, true, homeOn}, kDesktop, false, false},
        {"signed out", false, {true, true, homeOn}, kDocuments, false, false},
        {"another service: its own state", true, {true, true, {}}, kDocumentsAndData, true, true},
    };
    for (const auto& c : cases) {
        InMemoryAccountServices services;
        services.setSignedIn(c.signedIn);
        // The state is stored under kDocumentsAndData whatever the row asks about, since the
        // Desktop and Documents answers are both derived from that service.
        services.setService(kDocumentsAndData, c.documents);
        EXPECT_EQ(CirrantDesktopDocumentsEnabled(services, c.identifier), c.enabled) << c.what;
        EXPECT_EQ(CirrantDesktopDocumentsAvailable(services, c.identifier), c.available) << c.what;
    }
}

}  // namespace
