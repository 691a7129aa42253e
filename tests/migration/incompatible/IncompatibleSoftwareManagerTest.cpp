// The collector of software moved aside, over data files under a temporary
// root, a fake agent (the home folder) and a fake daemon (the removals).

#include "migration/incompatible/IncompatibleSoftwareManager.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using platform::Value;

// Paths as the manager sees them; the temporary root places them below its own folder when a file
// is written or looked up.
const std::string kSystemFile = "/data/Incompatible Software/IncompatibleAppsList.plist";
const std::string kHomeFile = "/home/ada/Incompatible Software/IncompatibleAppsList.plist";
// Text the fake daemon records for a removal. The path appears as a file URL, so the space in the
// folder name is written as %20.
const std::string kSystemRemoval =
    "removeIncompatibleApplicationDataFileAtRoot file:///data/Incompatible%20Software/IncompatibleAppsList.plist";
const std::string kHomeRemoval =
    "removeIncompatibleApplicationDataFileAtRoot file:///home/ada/Incompatible%20Software/IncompatibleAppsList.plist";

// A null argument leaves the key out altogether, which is how the tests make entries that lack a
// name, a blurb or both.
Value app(const char* name, const char* blurb) {
    platform::Dictionary entry;
    if (name) entry["ApplicationName"] = Value(name);
    if (blurb) entry["Blurb"] = Value(blurb);
    return Value(entry);
}

// Holds the temporary root, the log capture and the two fakes. Members are built in the order they
// are declared, so daemon has to stay above manager, which takes it in its initialiser.
class IncompatibleSoftwareManagerTest : public ::testing::Test {
protected:
    // The array itself is the top level of the property list, with no dictionary around it.
    void writeDataFile(const std::string& path, platform::Array entries) {
        root.write(path, platform::plist::serialize(Value(std::move(entries))));
    }
    bool removalRequested(const std::string& line) const { return daemon->calls.contains(line); }
    // How many log lines hold `text`.
    long logged(const std::string& text) const {
        const auto texts = capture.texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    IncompatibleSoftwareManager manager{daemon};
};

TEST_F(IncompatibleSoftwareManagerTest, WhatIsCollectedAndWhichDataFilesAreRemoved) {
    // An absent system or home array means that no file is written, which differs from a file
    // whose entries are unusable: the first asks for no removal, the second asks for both.
    struct Case {
        const char* name;
        std::optional<platform::Array> system;
        std::optional<platform::Array> home;
        bool agentGiven;
        bool answer;
        std::vector<IncompatibleSoftwareRecord> records;
        bool systemRemoved, homeRemoved;
        const char* logLine;
    };
    // Finding one file is enough to have both removed: the first row has just a home file, yet the
    // system removal is requested too. When both exist, the home entries come first in the list.
    const std::vector<Case> cases{
        {"only the home file", std::nullopt, platform::Array{app("Sketch", "Too old")}, true, true,
         {{"Sketch", "Too old"}}, true, true, "Might have incompatible software in user's home folder."},
        {"both, home first", platform::Array{app("Disk Helper", "Other computer")},
         platform::Array{app("Sketch", "Too old"), app("Mail", "Unsupported")}, true, true,
         {{"Sketch", "Too old"}, {"Mail", "Unsupported"}, {"Disk Helper", "Other computer"}}, true, true,
         "Found incompatible software: "},
        {"none", std::nullopt, std::nullopt, true, false, {}, false, false, "No incompatible software found."},
        {"no agent: the home is not looked at", std::nullopt, platform::Array{app("Sketch", "Too old")}, false, false,
         {}, false, false, "No incompatible software found."},
        {"entries without a name or a blurb", platform::Array{app(nullptr, "Why"), app("Name", nullptr)},
         platform::Array{app(nullptr, nullptr)}, true, false, {}, true, true,
         "No incompatible software info found despite reports of software existing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are cleared so that no file from an earlier row is found. The home folder is
        // made again even when the row puts no file in it.
        std::filesystem::remove_all(root / "/data");
        std::filesystem::remove_all(root / "/home");
        std::filesystem::create_directories(root / "/home/ada");
        if (c.system) writeDataFile(kSystemFile, *c.system);
        if (c.home) writeDataFile(kHomeFile, *c.home);
        agent->answers.set("getUserHome", std::optional<std::string>("/home/ada"));
        daemon->calls.clear();
        capture.clear();
        // A manager keeps its list after the first find, so each row needs a new one.
        IncompatibleSoftwareManager fresh(daemon);

        EXPECT_EQ(fresh.hasIncompatibleSoftware(c.agentGiven ? agent : nullptr), c.answer);
        // No list and an empty list both compare as empty here; the next test tells them apart.
        EXPECT_EQ(fresh.incompatibleSoftwareInfo().value_or(std::vector<IncompatibleSoftwareRecord>{}), c.records);
        EXPECT_EQ(fresh.movedSoftware(), !c.records.empty());
        EXPECT_EQ(removalRequested(kSystemRemoval), c.systemRemoved);
        EXPECT_EQ(removalRequested(kHomeRemoval), c.homeRemoved);
        EXPECT_EQ(logged(c.logLine), 1);
        // One line is logged per skipped entry: two in the system file and one in the home file
        // make 3.
        EXPECT_EQ(logged("due to missing info."), std::string(c.name) == "entries without a name or a blurb" ? 3 : 0);
    }
}

// Three managers show the three outcomes: a filled list and an empty list are both kept, while
// finding no file keeps nothing.
TEST_F(IncompatibleSoftwareManagerTest, ALaterCallAnswersFromTheListWithoutTheAgentOrTheFiles) {
    writeDataFile(kSystemFile, {app("Disk Helper", "Other computer")});
    agent->answers.set("getUserHome", std::optional<std::string>("/home/ada"));
    ASSERT_TRUE(manager.hasIncompatibleSoftware(agent));
    // With the file gone and the call records cleared, a true answer can come just from the kept
    // list, and any new request to agent or daemon would be seen.
    std::filesystem::remove(root / kSystemFile);
    agent->calls.clear();
    daemon->calls.clear();

    EXPECT_TRUE(manager.hasIncompatibleSoftware(agent));
    EXPECT_TRUE(agent->calls.lines().empty());
    EXPECT_TRUE(daemon->calls.lines().empty());

    // An empty list is kept too: the files are not looked for again.
    IncompatibleSoftwareManager emptyList(daemon);
    // The entry is unusable, so the list ends up empty. The good file written next is not picked
    // up, because this manager already has its list.
    writeDataFile(kSystemFile, {app(nullptr, nullptr)});
    EXPECT_FALSE(emptyList.hasIncompatibleSoftware(nullptr));
    writeDataFile(kSystemFile, {app("Disk Helper", "Other computer")});
    EXPECT_FALSE(emptyList.hasIncompatibleSoftware(nullptr));

    // With no data file nothing is kept, so the next call looks again.
    IncompatibleSoftwareManager nothingYet(daemon);
    std::filesystem::remove(root / kSystemFile);
    EXPECT_FALSE(nothingYet.hasIncompatibleSoftware(nullptr));
    // No list at all, as opposed to an empty one, is what lets the next call look at the files
    // again.
    EXPECT_FALSE(nothingYet.incompatibleSoftwareInfo());
    writeDataFile(kSystemFile, {app("Disk Helper", "Other computer")});
    EXPECT_TRUE(nothingYet.hasIncompatibleSoftware(nullptr));
}

// For de-AT the German blurb is taken, as there is none for the exact region. The entry with just
// a French blurb fits neither preferred language and is left out of the list.
TEST_F(IncompatibleSoftwareManagerTest, TextsByLanguageFollowThePersonsLanguageAndARefusedRemovalIsOnlyLogged) {
    platform::Dictionary blurbs{{"en", Value("Unsupported")}, {"de", Value("Nicht unterstützt")}};
    platform::Dictionary onlyFrench{{"fr", Value("Non pris en charge")}};
    writeDataFile(kSystemFile, {Value(platform::Dictionary{{"ApplicationName", Value("Mail")}, {"Blurb", Value(blurbs)}}),
                                Value(platform::Dictionary{{"ApplicationName", Value("Old")}, {"Blurb", Value(onlyFrench)}})});
    platform::StringTable::setPreferredLanguages({"de-AT", "en"});
    // The daemon refuses the removal, which costs a log line and leaves the file in place but does
    // not change the answer.
    daemon->answers.set("removeIncompatibleApplicationDataFileAtRoot", false);
    EXPECT_TRUE(manager.hasIncompatibleSoftware(nullptr));
    // The preference is shared by the whole process, so it is put back here. The German text below
    // still holds because it was picked when the list was collected.
    platform::StringTable::setPreferredLanguages({});
    EXPECT_EQ(manager.incompatibleSoftwareInfo(),
              (std::vector<IncompatibleSoftwareRecord>{{"Mail", "Nicht unterstützt"}}));
    EXPECT_TRUE(capture.contains("Unable to remove system directory incompatible application data file at path: " +
                                 kSystemFile));
    EXPECT_TRUE(root.exists(kSystemFile));
}

TEST_F(IncompatibleSoftwareManagerTest, AnAgentThatNeverAnswersLeavesOnlyTheSystemFileAfterItsBound) {
    // The manual clock lets the wait run out without real time passing. It is installed for the
    // whole process and therefore taken out again at the end.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    writeDataFile(kSystemFile, {app("Disk Helper", "Other computer")});
    writeDataFile(kHomeFile, {app("Sketch", "Too old")});
    agent->holdReplies(true);
    std::optional<bool> answer;
    // The call blocks while it waits for the agent, so it runs on its own thread and leaves this
    // one free to move the clock.
    std::thread caller([&] { answer = manager.hasIncompatibleSoftware(agent); });
    // The clock must not move before the request is pending, or the wait could start after the
    // advance and never reach its bound.
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    // Stops one second short of the bound to show that the manager is still waiting; the next
    // second completes it.
    clock->advance(IncompatibleSoftwareManager::kHomeFolderBound - std::chrono::seconds(1));
    EXPECT_EQ(logged("Timed out asking the user agent for the home folder"), 0);
    clock->advance(std::chrono::seconds(1));
    // Joining makes the answer safe to read from this thread and ensures that the list is
    // complete.
    caller.join();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(manager.incompatibleSoftwareInfo(), (std::vector<IncompatibleSoftwareRecord>{{"Disk Helper", "Other computer"}}));
    EXPECT_EQ(logged("Timed out asking the user agent for the home folder"), 1);
    // The home folder never became known, so its file is neither read nor put up for removal,
    // although it exists.
    EXPECT_FALSE(removalRequested(kHomeRemoval));
    EXPECT_TRUE(removalRequested(kSystemRemoval));
    // The late answer changes nothing.
    agent->releaseReplies();
    EXPECT_EQ(manager.incompatibleSoftwareInfo()->size(), 1u);
    platform::Clock::install(nullptr);
}

}  // namespace
