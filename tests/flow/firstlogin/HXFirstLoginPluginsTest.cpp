// The first-login plug-in loader over real shared objects built for the test
// (plugin/TestPlugin.cpp), installed under a temporary root.

#include "flow/firstlogin/HXFirstLoginPlugins.h"

#include "platform/usernotifications/UserNotificationCenter.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::logged;
using testing_support::loggedCount;

// Gives each test its own temporary root with an empty plug-in folder, and a log capture to look
// for the loader's messages.
class FirstLoginPluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader accepts only files and folders that belong to root, and what the test creates
        // belongs to the user running it. Under another user nothing would load, so the tests are
        // skipped instead of failing.
        if (::geteuid() != 0) GTEST_SKIP() << "plug-ins must belong to root";
        folder = root / kHXFirstLoginPluginFolder;
        // The mode is then set outright, because the umask has a say in the mode of a newly
        // created folder and the loader refuses a folder that others can write to.
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    // Installs the test plug-in `name` as "<as>.flplugin".
    fs::path install(const std::string& name, std::string as = {}) {
        // `as` changes only the file name, not the identifier inside the plug-in, which lets a
        // test choose the order of the files on disk.
        const fs::path target = folder / ((as.empty() ? name : as) + kHXFirstLoginPluginExtension);
        // The copy takes over the permissions of the built library, which may let the group write.
        // The chmod that follows sets a mode the loader accepts, whatever the build left.
        fs::copy_file(fs::path(TEST_PLUGINS_DIR) / (name + ".so"), target, fs::copy_options::overwrite_existing);
        ::chmod(target.c_str(), 0644);
        return target;
    }
    static std::vector<std::string> identifiers(const std::vector<HXFirstLoginPlugin>& plugins) {
        std::vector<std::string> found;
        for (const auto& plugin : plugins) found.push_back(plugin->pluginIdentifier());
        return found;
    }
    // For messages whose full text depends on the path or the cause; the other checks compare
    // whole lines.
    bool loggedContaining(const std::string& part) const {
        for (const auto& text : capture.texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    fs::path folder;
};

TEST_F(FirstLoginPluginsTest, TwoFilesWithOneIdentifierGiveOnePlugin) {
    install("mail");
    install("mail_again");
    // Both files report the same identifier, so the second is dropped, with one line in the log,
    // and the lookup by identifier stays unambiguous.
    EXPECT_EQ(identifiers(HXFirstLoginAllPlugins()), std::vector<std::string>{"corvane.flplugin.Mail"});
    EXPECT_EQ(loggedCount(capture,
                          "First Login Plugins: duplicate plugins on disk with id 'corvane.flplugin.Mail', only one will be used"),
              1u);
    ASSERT_TRUE(HXFirstLoginPluginWithIdentifier("corvane.flplugin.Mail"));
    EXPECT_FALSE(HXFirstLoginPluginWithIdentifier("corvane.flplugin.Nothing"));
}

TEST_F(FirstLoginPluginsTest, TheFilterKeepsTheKnownOrTheOtherPlugins) {
    install("mail");
    install("calendar");
    install("plain");
    struct Case {
        bool filter, inList;
        std::vector<std::string> expected;
    };
    // `inList` counts only while `filter` is true: it then picks the known plug-ins or the others.
    // With `filter` false both values give the full list. Mail comes before Calendar although its
    // name sorts later, because the order between those two is fixed by the relation tested
    // further down.
    const Case cases[] = {
        {true, true, {"corvane.flplugin.Mail", "corvane.flplugin.Calendar"}},
        {true, false, {"other.Plain"}},
        {false, false, {"corvane.flplugin.Mail", "corvane.flplugin.Calendar", "other.Plain"}},
        {false, true, {"corvane.flplugin.Mail", "corvane.flplugin.Calendar", "other.Plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identifiers(_HXFirstLoginPlugins(c.filter, c.inList)), c.expected) << c.filter << c.inList;
}

TEST_F(FirstLoginPluginsTest, PluginsThatMustRunFirstLeadAndChainsFollowTheirDependencies) {
    // Installed under names whose order is the reverse of the chain's.
    install("chain_top", "1");
    install("chain_middle", "2");
    install("chain_base", "3");
    install("plain", "0");
    // Installed as the last file, so its place at the head of the list can only come from its
    // having to run first.
    install("early", "9");
    // "a.top" would come first by name; it waits for its chain. "other.Plain"
    // depends on nothing and keeps its place by name.
    EXPECT_EQ(identifiers(HXFirstLoginAllPlugins()),
              (std::vector<std::string>{"other.Early", "other.Plain", "z.base", "y.middle", "a.top"}));
}

TEST_F(FirstLoginPluginsTest, ThePairwiseRelationFollowsFirstThenDependencies) {
    install("mail");
    install("calendar");
    install("plain");
    install("early");
    auto mail = HXFirstLoginPluginWithIdentifier("corvane.flplugin.Mail");
    auto calendar = HXFirstLoginPluginWithIdentifier("corvane.flplugin.Calendar");
    auto plain = HXFirstLoginPluginWithIdentifier("other.Plain");
    auto early = HXFirstLoginPluginWithIdentifier("other.Early");
    // Asserted because the table below is compared through dereferenced pointers.
    ASSERT_TRUE(mail && calendar && plain && early);
    // A negative result puts the first argument earlier, and swapping the two flips the sign, as
    // with early and plain. Zero covers a plug-in compared with itself and also two that have no
    // bearing on each other, such as plain and mail. It does not mean that they share a place in
    // the order, so this value alone is not enough to sort a list with chains in it.
    const std::tuple<HXFirstLoginPlugin, HXFirstLoginPlugin, int> cases[] = {
        {early, plain, -1}, {plain, early, 1}, {early, early, 0}, {calendar, mail, 1},
        {mail, calendar, -1}, {plain, mail, 0},
    };
    for (const auto& [a, b, expected] : cases)
        EXPECT_EQ(HXFirstLoginPluginCompare(*a, *b), expected) << a->pluginIdentifier() << " " << b->pluginIdentifier();
}

TEST_F(FirstLoginPluginsTest, APluginThatDoesNotConformIsSkippedAndTheOthersStay) {
    // The paths are kept because the log lines name the file concerned.
    const fs::path stranger = install("stranger");
    const fs::path throwing = install("throwing");
    install("plain");
    // One plug-in has the wrong kind of principal class, the other throws when asked for its
    // identifier. The exception has to be caught inside the loader, with its text going to the
    // log, or it would take the remaining plug-ins down too.
    EXPECT_EQ(identifiers(HXFirstLoginAllPlugins()), std::vector<std::string>{"other.Plain"});
    EXPECT_TRUE(logged(capture, "First Login Plugins: Principal class for " + stranger.string() +
                                    " does not conform to protocol"));
    EXPECT_TRUE(logged(capture, "First Login Plugins: Exception querying '" + throwing.string() +
                                    "' for id on load: no identifier today"));
    EXPECT_TRUE(logged(capture, "First Login Plugins: Failed to get plugin object for plugin at path: " + stranger.string()));
}

TEST_F(FirstLoginPluginsTest, CodeSomeoneOtherThanRootCouldHaveWrittenIsNeverLoaded) {
    struct Case {
        const char* name;
        // Gets the path of the installed "mail" file; the cases that are about the folder reach it
        // through the parent path.
        std::function<void(const fs::path& file)> spoil;
        // A fault of the file costs only that file. A fault of the folder costs everything in it,
        // because whoever can write there can replace the other files as well.
        bool othersStay;
    };
    const Case cases[] = {
        {"group-writable file", [](const fs::path& file) { ::chmod(file.c_str(), 0664); }, true},
        {"world-writable file", [](const fs::path& file) { ::chmod(file.c_str(), 0646); }, true},
        {"file of another user", [](const fs::path& file) { (void)::chown(file.c_str(), 1234, 0); }, true},
        {"link to a plug-in",
         [](const fs::path& file) {
             // The link takes the place of the copy, and creating it would fail while that file
             // still exists. It leads to the same library that install() copies, so what is
             // refused is the link.
             fs::remove(file);
             fs::create_symlink(fs::path(TEST_PLUGINS_DIR) / "mail.so", file);
         },
         true},
        {"world-writable folder", [](const fs::path& file) { ::chmod(file.parent_path().c_str(), 0777); }, false},
        {"folder of another user", [](const fs::path& file) { (void)::chown(file.parent_path().c_str(), 1234, 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases change the mode or the owner of the folder itself, so it is built anew each
        // time instead of carrying that over.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        install("plain");
        c.spoil(install("mail"));
        const auto expected = c.othersStay ? std::vector<std::string>{"other.Plain"} : std::vector<std::string>{};
        EXPECT_EQ(identifiers(HXFirstLoginAllPlugins()), expected);
        EXPECT_TRUE(loggedContaining("First Login Plugins: refusing"));
        // Without this, a refusal logged by an earlier case would satisfy the check in the next
        // one.
        capture.clear();
    }
}

TEST_F(FirstLoginPluginsTest, TheCachedListsAreComputedOnceEvenWhenFirstAskedTogether) {
    install("mail");
    install("plain");
    // Sized before the threads start, so each writes to its own element and no lock is needed; the
    // values are read only after all have been joined.
    std::vector<const std::vector<HXFirstLoginPlugin>*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &HXFirstLoginPluginsCachedOthers(); });
    for (auto& thread : threads) thread.join();
    // Compares addresses, not contents: all eight callers must get the very same list, which
    // separate computations would not give them.
    for (const auto* list : seen) EXPECT_EQ(list, seen.front());
    EXPECT_EQ(identifiers(*seen.front()), std::vector<std::string>{"other.Plain"});
    // Any other test in the same process that calls the cached functions gets the lists of this
    // one, whatever it has installed. The tests above therefore use the uncached calls.
    EXPECT_EQ(identifiers(HXFirstLoginPluginsCachedFiltered()), std::vector<std::string>{"corvane.flplugin.Mail"});
    // Kept for the process: a plug-in installed later is not seen.
    install("early");
    EXPECT_EQ(identifiers(HXFirstLoginPluginsCachedOthers()), std::vector<std::string>{"other.Plain"});
}

}  // namespace

namespace {

TEST(FirstLoginStillOptimizingNotification, SaysWhatAPortableOrADesktopComputerShouldDoAndGoesAway) {
    testing_support::TempRoot root;
    platform::log::Capture capture;
    const std::pair<bool, const char*> cases[] = {
        {false, "Your computer may be slower until it is done."},
        {true, "Keep your computer connected to power until it is done."},
    };
    platform::usernotifications::UserNotificationCenter centre("corvane.Arvenel");
    // Both rounds share one notification centre and one log capture, so each has to leave the
    // centre empty for the next.
    for (auto [battery, text] : cases) {
        // Only the presence of the Battery key makes the computer a portable one; its dictionary
        // is empty. Without the key the text warns of slowness, with it the text asks to stay
        // connected to power. The file is rewritten between rounds, so the answer has to be read
        // again at each delivery.
        root.write("/var/lib/arvenel/services/power.plist",
                   std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") +
                       (battery ? "<key>Battery</key><dict/>" : "") + "</dict></plist>");
        HXFirstLoginDeliverStillOptimizingNotification();
        HXFirstLoginDeliverStillOptimizingNotification();  // replaces, never doubles
        const auto delivered = centre.deliveredNotifications();
        // Asserted because front() is called on the list next. Two deliveries must leave one
        // notification.
        ASSERT_EQ(delivered.size(), 1u);
        const auto& fields = *delivered.front().dictionaryValue();
        EXPECT_EQ(*fields.at("Identifier").stringValue(), "corvane.Arvenel.FirstLoginStillWorking");
        EXPECT_EQ(*fields.at("UserInfo").dictionaryValue()->at("uid").stringValue(),
                  "corvane.Arvenel.FirstLoginStillWorking");
        EXPECT_NE(fields.at("InformativeText").stringValue()->find(text), std::string::npos) << battery;
        EXPECT_EQ(*fields.at("DisplayStyle").integerValue(), 2);
        EXPECT_EQ(*fields.at("IdentityImageStyle").integerValue(), 1);
        EXPECT_EQ(*fields.at("HasActionButton").boolValue(), false);
        EXPECT_EQ(*fields.at("OtherButtonTitle").stringValue(), "Close");
        // Besides testing the dismissal, this clears the way for the second round, whose count of
        // one would otherwise include a leftover.
        HXFirstLoginDismissStillOptimizingNotification();
        EXPECT_TRUE(centre.deliveredNotifications().empty());
    }
    EXPECT_TRUE(logged(capture, "HXFirstLoginDeliverStillOptimizingNotification"));
    EXPECT_TRUE(logged(capture, "HXFirstLoginDismissStillOptimizingNotification"));
}

}  // namespace
