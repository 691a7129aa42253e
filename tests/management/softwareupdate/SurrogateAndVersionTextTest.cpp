// The surrogate update controller's made-up product and installation under
// the manual clock, the stand-in's recorded installation, and the version
// texts of the update panes.

#include "SoftwareUpdateTestSupport.h"

#include "management/softwareupdate/SoftwareUpdateVersionText.h"
#include "management/softwareupdate/SurrogateSUOSUPelwickController.h"

namespace update_test {
namespace {

using namespace std::chrono_literals;
namespace su = platform::softwareupdate;

// Records the three callbacks.
class Listener : public su::InstallProgressDelegate {
public:
    // Keeps shared ownership of the progress object, so a test can still read its completed count
    // after the installation has ended.
    void installDidBeginForUpdates(const su::Products& products, std::shared_ptr<su::InstallProgress> p) override {
        std::lock_guard lock(mutex);
        began = products.size();
        progress = std::move(p);
    }
    void installDidFinishSuccessfullyForUpdates(const su::Products& products) override {
        std::lock_guard lock(mutex);
        finished = "success " + std::to_string(products.size());
    }
    // Joins domain, code and number of products into one text, so a test compares a single string:
    // "corvane.pelwick.test 0 1" is that domain, code 0, one product.
    void installDidFinishWithErrorForUpdates(const platform::Error& error, const su::Products& products) override {
        std::lock_guard lock(mutex);
        finished = error.domain + " " + std::to_string(error.code) + " " + std::to_string(products.size());
    }
    // Returns a copy taken under the lock. It stays empty until one of the two finishing callbacks
    // has come, which is what the tests poll for.
    std::string outcome() {
        std::lock_guard lock(mutex);
        return finished;
    }
    // Open to the tests because began and progress have no reader of their own. It is not
    // recursive, so outcome() must not be called while a test holds it.
    std::mutex mutex;
    std::size_t began = 0;
    std::shared_ptr<su::InstallProgress> progress;
    std::string finished;
};

class SurrogateTest : public UpdateMachine {
protected:
    // The three settings belong to the class and outlive the manager, so they are put back here or
    // the next test would start with a made-up mandatory update.
    ~SurrogateTest() override {
        SoftwareUpdateManager::setFakeMandatoryUpdate(false);
        SoftwareUpdateManager::setFakeMandatoryUpdateIsOptional(false);
        SoftwareUpdateManager::setFakeMandatoryUpdateCompletionResult(0);
    }
    // Moves the clock past the made-up installation (2 + 10 + 1 s), a second at a time.
    void playInstallation() {
        // Fourteen steps end one second past the 13 s of the installation, so its last step is due
        // however the seconds fall.
        for (int second = 0; second < 14; ++second) {
            clock->advance(1s);
            eventually([] { return true; });
        }
    }
};

TEST_F(SurrogateTest, TheClassSettingsReachTheSurrogateAndItsOptionalProductDecidesTheCheck) {
    // Set before makeManager(), because the surrogate already exists when that returns and already
    // carries the completion result 2.
    SoftwareUpdateManager::setFakeMandatoryUpdate(true);
    SoftwareUpdateManager::setFakeMandatoryUpdateIsOptional(true);
    SoftwareUpdateManager::setFakeMandatoryUpdateCompletionResult(2);
    auto manager = makeManager();
    auto surrogate = std::dynamic_pointer_cast<SurrogateSUOSUPelwickController>(manager->suController());
    ASSERT_TRUE(surrogate) << "made at once, on the calling thread";
    EXPECT_EQ(surrogate->mandatoryUpdateCompletionResult(), 2u);
    // The check ends on its own time; the product and the two mandatory answers are read only once
    // it has finished.
    ASSERT_TRUE(eventually([&] { return manager->finishedCheckForUpdate(); }));
    EXPECT_TRUE(manager->requiresMandatoryUpdate());
    EXPECT_TRUE(manager->canSkipMandatoryUpdate());
    EXPECT_EQ(manager->updateProductName(), "TITLE");
    EXPECT_EQ(manager->updateProductVersionToDisplay(), "VERSION STRING");
}

TEST_F(SurrogateTest, TheMadeUpInstallationEndsAsItsResultSays) {
    struct Case {
        std::uint64_t result;
        const char* outcome;
    };
    // Result 0 succeeds, 1 and 2 fail with code 0 in different domains, and 7 brings neither
    // finishing callback, so its outcome stays empty.
    for (const Case& c : {Case{0, "success 1"}, Case{1, "corvane.pelwick.test 0 1"},
                          Case{2, "corvane.SoftwareUpdate.ErrorDomain 0 1"}, Case{7, ""}}) {
        auto listener = std::make_shared<Listener>();
        SurrogateSUOSUPelwickController surrogate(listener);
        surrogate.setMandatoryUpdateCompletionResult(c.result);
        surrogate.startInstallingMandatoryUpdateEligibleUpdatesWithProduct(product("P"));
        playInstallation();
        // An empty outcome cannot be waited for. For result 7 the wait on the progress below does
        // that work before the outcome is compared.
        if (*c.outcome) {
            ASSERT_TRUE(eventually([&] { return !listener->outcome().empty(); })) << c.result;
        }
        // The progress reaches 10 for the failing results and for 7 too, so a full bar does not
        // mean success.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(listener->mutex);
            return listener->progress && listener->progress->completed() == 10;
        })) << "the progress ends full: " << c.result;
        // Stands before the lock below, since outcome() takes the same mutex.
        EXPECT_EQ(listener->outcome(), c.outcome) << c.result;
        std::lock_guard lock(listener->mutex);
        EXPECT_EQ(listener->began, 1u);
    }
}

TEST_F(SurrogateTest, TheServiceRecordsAnInstallationWithoutItsCredentialsThenTheRestart) {
    script(Value::dictionary({{"InstallSeconds", 3}}));
    auto listener = std::make_shared<Listener>();
    su::SoftwareUpdateController controller(listener);
    controller.startInstallingProduct(product("Arvenel 15.4"), {{"AdminUsername", Value("ada")},
                                                                  {"AdminPassword", Value("hunter2")},
                                                                  {"Restart", Value(true)}});
    // One second more than the scripted 3, all on the manual clock.
    for (int second = 0; second < 4; ++second) clock->advance(1s);
    ASSERT_TRUE(eventually([&] { return listener->outcome() == "success 1"; }));
    const std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"softwareUpdateInstall\""), std::string::npos);
    EXPECT_NE(actions.find("Arvenel 15.4"), std::string::npos);
    EXPECT_NE(actions.find("\"Restart\""), std::string::npos);
    // Searches the whole file, so a credential would be found under whatever key it was written.
    EXPECT_EQ(actions.find("hunter2"), std::string::npos);
    EXPECT_EQ(actions.find("ada"), std::string::npos);
    // Compares positions in the file: the installation is recorded ahead of the restart. The
    // lower-case "restart" in quotes does not match the option key "Restart" checked above.
    EXPECT_LT(actions.find("softwareUpdateInstall"), actions.find("\"restart\""));
}

TEST(SoftwareUpdateVersionTextTest, VersionsAreTrimmedCutAndNamed) {
    using T = SoftwareUpdateVersionText;
    struct Case {
        std::optional<std::string> marketing, build;
        std::string shown;
    };
    // Blank text counts as missing, and the build stands alone without brackets when there is no
    // marketing version. In the last row the 16-letter build is cut to its first 12 letters plus
    // an ellipsis, while the version before it stays whole.
    const Case cases[] = {
        {"  15.4  ", "24E248", "15.4 (24E248)"},
        {"15.4", std::nullopt, "15.4"},
        {std::nullopt, "\n24E248\t", "24E248"},
        {std::nullopt, std::nullopt, "Unknown version"},
        {"   ", "", "Unknown version"},
        {"15.4", "ABCDEFGHIJKLMNOP", "15.4 (ABCDEFGHIJKL…)"},
    };
    for (const Case& c : cases) EXPECT_EQ(T::humanReadableOSVersionUnsanitized(c.marketing, c.build), c.shown) << c.shown;
    // The e and its combining accent are two code points but one character. After the eleven
    // letters A to K they make the twelfth, so both stay and XYZ goes.
    EXPECT_EQ(T::truncatingString("ABCDEFGHIJKe\u0301XYZ", 12), "ABCDEFGHIJKe\u0301…") << "a character is never cut";
    // Exactly twelve characters still fit: the limit is inclusive.
    EXPECT_EQ(T::truncatingString("ABCDEFGHIJKL", 12), "ABCDEFGHIJKL") << "nothing cut, nothing added";
    // One space is refused, yet two are accepted and come back untrimmed, so blank text alone is
    // not what this check refuses.
    EXPECT_FALSE(T::validateUpdateDisplayVersion(" "));
    EXPECT_EQ(T::validateUpdateDisplayVersion("  "), "  ");
}

}  // namespace
}  // namespace update_test
