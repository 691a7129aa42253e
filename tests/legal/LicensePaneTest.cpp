// The licence step in the real setup window over fake neighbours: it runs
// only while the terms marker exists, Agree needs the confirmation sheet,
// agreeing saves the warranty before its marker goes, and Disagree puts the
// terms marker back.

#include "legal/license/LicenseFlowItem.h"
#include "legal/license/LicenseViewerController.h"

#include "flow/state/HXMarkerFiles.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/FileIO.h"
#include "platform/prefs/Preferences.h"
#include "support/fakes/FakeFrankenDrummetManager.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
namespace fs = std::filesystem;

// Runs the licence step against a PaneHarness and checks three results: the calls recorded by the
// fake daemon, the completion the pane reports and the captured log. The fixture's constructor
// gives the harness root the legal documents, the English strings and a terms marker, so
// showPane() finds a step that has to run. Tests that need another marker write it and reset the
// marker caches before they show the pane. Daemon calls and log lines arrive while the harness
// pumps, so the tests wait for a known event before they count calls or compare their order.
class LicensePaneTest : public ::testing::Test {
protected:
    LicensePaneTest() {
        const fs::path resources = harness.root.path() / "resources";
        // The copies go into the harness root so that a test can change or delete documents
        // without touching the source tree. With default options copy_file throws if the target
        // file exists or its folder does not, so strings/en must be there by now and must not hold
        // a Legal.plist.
        fs::copy(sourceResources / "legal", resources / "legal", fs::copy_options::recursive);
        fs::copy_file(sourceResources / "strings" / "en" / "Legal.plist", resources / "strings" / "en" / "Legal.plist");
        // Tables may have been looked up before Legal.plist was copied, so the cache is emptied
        // after the copy and before any pane asks for a string.
        platform::StringTable::clearCache();
        // An empty file is enough, since the step looks at the marker's existence. The cache reset
        // has to follow the write, or an answer remembered from before it could still say the
        // marker is absent.
        harness.root.write(kHXTOSRequiredCookiePath, "");
        HXResetMarkerCachesForTesting();
    }
    // A destructor body runs before the members are destroyed, so the caches are reset while the
    // harness still exists and no marker state reaches the next test.
    ~LicensePaneTest() override { HXResetMarkerCachesForTesting(); }

    // True means the licence pane is idle and Agree is enabled, which happens once documents have
    // loaded. A case where Agree must stay off cannot use this helper, because the last wait would
    // end in false.
    bool showPane(PaneHarness::Run run = {}) {
        if (!harness.show(LicenseFlowItem::descriptor(), run)) return false;
        return harness.waitForIdlePane(LicenseViewerController::kIdentifier) &&
               harness.pumpUntil([&] { return harness.driver.isEnabled(PaneHarness::kContinueButton); });
    }
    fakes::FakeSystemAdministration& daemon() { return *harness.neighbours.systemAdministration; }
    bool sheetShown() { return harness.driver.exists(LicenseViewerController::kConfirmAgreeButton); }

    // Before the harness: the resources of the source tree.
    fs::path sourceResources = platform::StringTable::resourceRoot();
    // Members are initialised in declaration order, so this must stay below sourceResources:
    // resourceRoot() has to be read before the harness constructor runs.
    PaneHarness harness;
};

// Goes through the sheet twice on one pane: first its Disagree, which must leave the pane as it
// was, then its Agree, which must complete the step.
TEST_F(LicensePaneTest, AgreeNeedsTheConfirmationSheet) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(harness.driver.text(PaneHarness::kContinueButton), "Agree");
    EXPECT_EQ(harness.driver.text("Cancel Button"), "Disagree");
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kBackButton));
    EXPECT_EQ(harness.driver.text("LicenseTitle1"), "1.  Kivora Ostrel Software Licence Agreement");
    auto* licence = harness.driver.find<platform::ui::TextView>("LicenseText1");
    ASSERT_TRUE(licence);
    // The link word ends the text, and " more" and " less" are both five characters long, so the
    // same substr works before and after the click. A text shorter than five characters would make
    // substr throw.
    EXPECT_EQ(licence->string().substr(licence->string().size() - 5), " more");
    // The click rewrites the text of this same view, so the licence pointer stays in use for the
    // expanded wording.
    ASSERT_TRUE(licence->clickLink(CollapsibleLicense::kExpansionMarker));
    EXPECT_NE(licence->string().find("may not make the software available over a network"), std::string::npos);
    EXPECT_EQ(licence->string().substr(licence->string().size() - 5), " less");

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return sheetShown(); }));
    ASSERT_TRUE(harness.press(LicenseViewerController::kConfirmDisagreeButton));
    // Settling gives a stray completion the chance to arrive; a count of zero taken straight after
    // the press would prove little.
    harness.settle();
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(harness.completions(), 0u) << "disagreeing in the sheet stays on the pane";
    EXPECT_EQ(harness.current(), LicenseViewerController::kIdentifier);

    // Pressing Agree again shows that a refused sheet can be opened anew and that the pane still
    // accepts input.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return sheetShown(); }));
    ASSERT_TRUE(harness.press(LicenseViewerController::kConfirmAgreeButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
}

// Both markers exist here. The order matters because the warranty marker is what makes the step
// save the warranty: if it went first and the save then failed, a later run would no longer know
// to try again.
TEST_F(LicensePaneTest, AgreeingSavesTheWarrantyAndThenRemovesTheMarkers) {
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    harness.neighbours.autoAdvance->active = true;  // management advances the pane: no sheet
    ASSERT_TRUE(showPane());
    EXPECT_TRUE(harness.driver.exists("LicenseText3")) << "the warranty is listed with the marker";
    // Advances the pane directly instead of pressing Agree, as management would, so the sheet
    // check below covers the whole run.
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_FALSE(sheetShown());
    // Both removals are awaited before the call list is copied, so the copy already holds
    // everything that is compared below.
    ASSERT_TRUE(daemon().waitForCall("removeHardwareWarrantyCookie"));
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    const auto lines = daemon().calls.lines();
    // Matches the start of the line only, because the document's data follows the file name. rfind
    // with position 0 tests for a prefix without searching further along.
    const auto save = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("saveDocumentationData Warranty.rtf ", 0) == 0; });
    const auto removal = std::find(lines.begin(), lines.end(), "removeHardwareWarrantyCookie");
    // Without this check a missing save would give the end iterator, whose distance is no real
    // position. With the save at index 0 and the removal at index 1, for example, the comparison
    // is 0 < 1.
    ASSERT_NE(save, lines.end());
    EXPECT_LT(save - lines.begin(), removal - lines.begin()) << "the warranty is saved before its marker goes";
    EXPECT_TRUE(harness.capture.contains("Wrote hardware warranty with success: true"));
}

TEST_F(LicensePaneTest, AFailedWarrantySaveKeepsTheWarrantyMarker) {
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    harness.neighbours.autoAdvance->active = true;
    // The answer has to be set before the pane advances, since that is when the save is sent to
    // the daemon.
    daemon().answers.set("saveDocumentationData", false);
    ASSERT_TRUE(showPane());
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    // The terms marker still goes after a failed save, because the person has agreed; the failure
    // holds back just the warranty marker.
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    // The log line shows that the step has received the daemon's answer. Counting removals earlier
    // would give zero whatever the step did next.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.capture.contains("Wrote hardware warranty with success: false"); }));
    EXPECT_EQ(daemon().calls.countOperation("removeHardwareWarrantyCookie"), 0u);
}

// The removal of the warranty marker is sent even though no such marker was written, so the daemon
// call is not a sign that a warranty was saved.
TEST_F(LicensePaneTest, WithoutTheWarrantyMarkerNothingIsSavedAndBothMarkersGo) {
    harness.neighbours.autoAdvance->active = true;
    ASSERT_TRUE(showPane());
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    ASSERT_TRUE(daemon().waitForCall("removeHardwareWarrantyCookie"));
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    EXPECT_EQ(daemon().calls.countOperation("saveDocumentationData"), 0u);
}

TEST_F(LicensePaneTest, DisagreeInTheFallbackRunPutsTheTermsMarkerBack) {
    // The run is given the LicenseFallback secondary type. Disagree then completes the pane with
    // Stay, where other runs go back or ask about shutting down.
    ASSERT_TRUE(showPane({HXPrimaryType::Pelwick, HXSecondaryType::LicenseFallback}));
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(daemon().waitForCall("setTOSRequiredCookie"));
    EXPECT_EQ(harness.completion(), Action::Stay);
    EXPECT_TRUE(harness.capture.contains("User went back through license pane, replaced cookie with success: true"));
}

TEST_F(LicensePaneTest, WithoutAnyDocumentAgreeStaysOffAndAnErrorShows) {
    // Must come before show(), because the documents are loaded before the pane appears.
    fs::remove_all(harness.root.path() / "resources" / "legal");
    ASSERT_TRUE(harness.show(LicenseFlowItem::descriptor()));
    ASSERT_TRUE(harness.waitForIdlePane(LicenseViewerController::kIdentifier));
    // Lets the load come to its end, so that a button still disabled afterwards reflects the
    // missing documents and not a load in progress.
    harness.settle();
    EXPECT_TRUE(harness.driver.isShown(LicenseContentViewController::kErrorIdentifier));
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton));
}

// The warranty is chosen for the country the person picked: the country is
// known to the load that runs before the pane shows, and a list loaded for
// another country is loaded again when the pane shows.
TEST_F(LicensePaneTest, TheWarrantyListedIsTheOneOfTheChosenCountry) {
    const fs::path legal = harness.root.path() / "resources" / "legal";
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before anything reads it.
    std::ofstream(legal / "Warranties" / "Warranty-FR.html") << "<p>Garantie pour la France</p>";
    std::ofstream(legal / "Warranties" / "Warranty-DE.html") << "<p>Garantie f\u00fcr Deutschland</p>";
    auto french = platform::Value::array({platform::Value::dictionary({{"Filename", "Warranty-FR.html"}, {"ForMobile", false}})});
    auto german = platform::Value::array({platform::Value::dictionary({{"Filename", "Warranty-DE.html"}, {"ForMobile", false}})});
    // An unreadable file becomes an empty string, and the assertion on the parsed mapping stops
    // the test before it is dereferenced.
    auto mapping = platform::plist::parse(platform::fs::readFile(legal / "Warranty Mapping.plist").value_or(""));
    ASSERT_TRUE(mapping);
    // Works on a copy of the existing mapping, so the entries of other countries survive the
    // rewrite. Each entry leads from country to language to a list of files: "FR", then "en", then
    // Warranty-FR.html.
    auto entries = *mapping->dictionaryValue();
    entries["FR"] = platform::Value::dictionary({{"en", french}});
    entries["DE"] = platform::Value::dictionary({{"en", german}});
    std::ofstream(legal / "Warranty Mapping.plist") << platform::plist::serialize(platform::Value(entries));
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    // Changes what the fake country neighbour answers from now on; a list that is already loaded
    // stays as it is until the pane loads again.
    auto choose = [&](const char* code) {
        harness.neighbours.country->answers.set("userSelectedCountry",
                                                platform::Value::dictionary({{"ISO Country Code", code}}));
    };
    choose("FR");
    ASSERT_TRUE(showPane());
    // The warranty is the third text because two other documents come before it. Its wording is
    // collapsed at first, hence the click before the search.
    auto* warranty = harness.driver.find<platform::ui::TextView>("LicenseText3");
    ASSERT_TRUE(warranty);
    ASSERT_TRUE(warranty->clickLink(CollapsibleLicense::kExpansionMarker));
    EXPECT_NE(warranty->string().find("Garantie pour la France"), std::string::npos) << warranty->string();

    auto pane = std::dynamic_pointer_cast<LicenseViewerController>(harness.pane());
    ASSERT_TRUE(pane);
    choose("DE");
    // Stands for a return to the pane after the country was changed from FR to DE, without walking
    // the flow back and forth.
    pane->willBecomeVisible();
    ASSERT_TRUE(harness.pumpUntil([&] {
        // The list is fetched again on every pass because a reload changes it. The size is
        // compared first, so back() is never called on an empty list, and "Deutschland" is
        // searched for because it has no umlaut.
        const auto& listed = pane->contentViewController().licensesToPresent();
        return listed.size() == 3 && listed.back()->fullText.plainText().find("Deutschland") != std::string::npos;
    }));
}

// A warranty listed by the licence list is saved the way the step saves it
// on Agree, and the outcome is logged with the list.
TEST_F(LicensePaneTest, TheListSavesItsWarrantyThroughTheDaemon) {
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    ASSERT_TRUE(showPane());
    auto pane = std::dynamic_pointer_cast<LicenseViewerController>(harness.pane());
    ASSERT_TRUE(pane);
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        daemon().answers.set("saveDocumentationData", saved);
        // An empty optional means no answer yet, which a plain bool could not tell from a failed
        // save. The callback writes to this local by reference, so the wait below must finish
        // before the round ends.
        std::optional<bool> answer;
        pane->contentViewController().saveHardwareWarrantyToDisk([&](bool success) { answer = success; });
        ASSERT_TRUE(harness.pumpUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, saved);
        const std::string outcome = std::string(": wrote hardware warranty:") + (saved ? "success" : "failure");
        const auto texts = harness.capture.texts();
        // Compares the start and the end of the message and leaves the part between them open. For
        // saved == false the end is ": wrote hardware warranty:failure".
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.rfind("<LicenseContentViewController: ", 0) == 0 && text.ends_with(outcome);
        })) << outcome;
    }
    const auto lines = daemon().calls.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("saveDocumentationData Warranty.rtf ", 0) == 0;
    }));
    // One call per round: the failed save is counted too, and it is not repeated.
    EXPECT_EQ(daemon().calls.countOperation("saveDocumentationData"), 2u);
}

TEST_F(LicensePaneTest, WithoutAWarrantyTheListSavesNothing) {
    ASSERT_TRUE(showPane());
    auto pane = std::dynamic_pointer_cast<LicenseViewerController>(harness.pane());
    ASSERT_TRUE(pane);
    bool answered = false;
    // With no warranty in the list the completion is not called at all, not even with false, so a
    // caller must not wait for it.
    pane->contentViewController().saveHardwareWarrantyToDisk([&](bool) { answered = true; });
    harness.settle();
    EXPECT_FALSE(answered);
    EXPECT_EQ(daemon().calls.countOperation("saveDocumentationData"), 0u);
}

// "LicenseDelay" holds each load back on internal builds only, on the
// process clock.
TEST_F(LicensePaneTest, TheLicenseDelayHoldsTheLoadBackOnInternalBuildsOnly) {
    platform::Preferences defaults("corvane.Arvenel");
    defaults.set("LicenseDelay", platform::Value(std::int64_t{3}));
    ASSERT_TRUE(defaults.synchronize());
    // The order of the rounds matters. Both share the harness's capture, so the public build has
    // to go first: after the internal round the delay message would be there and the last check
    // would fail for false.
    for (bool internal : {false, true}) {
        SCOPED_TRACE(internal);
        harness.root.write("/etc/arvenel/build.plist",
                           platform::plist::serialize(platform::Value::dictionary({{"InternalContent", internal}})));
        // A new controller each round starts with no licences loaded, so the result cannot come
        // from the round before.
        LicenseContentViewController content;
        content.setResourceFolder(harness.root.path() / "resources" / "legal");
        bool loaded = false;
        content.reloadContentWithCompletionBlock([&] { loaded = true; });
        if (internal) {
            // The message shows that the delay has begun. Advancing the clock before that would
            // not count towards the three seconds.
            ASSERT_TRUE(harness.pumpUntil([&] { return harness.capture.contains("Delaying license load for 3 seconds"); }));
            harness.drain();
            EXPECT_FALSE(loaded);
            // Two seconds of three must not be enough; the further second makes 2 + 1 = 3 and
            // releases the load.
            harness.driver.advance(2s);
            harness.drain();
            EXPECT_FALSE(loaded);
            harness.driver.advance(1s);
        }
        ASSERT_TRUE(harness.pumpUntil([&] { return loaded; }));
        EXPECT_EQ(content.licensesToPresent().size(), 2u);
        EXPECT_EQ(harness.capture.contains("Delaying license load for 3 seconds"), internal);
    }
}

// Disagree where Back is allowed (a pane came before) puts the terms marker
// back and goes back; where it is not, the person is asked to shut down, and
// Cancel keeps the pane with its buttons.
TEST_F(LicensePaneTest, DisagreeGoesBackWhereBackIsAllowed) {
    // A bare pane put ahead of the licence, so that there is somewhere to go back to. It returns
    // the same controller on each call.
    struct Before : HXFlowItem {
        std::shared_ptr<PelwickViewController> pane = std::make_shared<PelwickViewController>();
        Before() { pane->setIdentifier("Before"); }
        std::shared_ptr<PelwickViewController> viewController() override { return pane; }
    };
    HXFlowItemDescriptor before;
    before.kind = HXFlowItemKind::Country;
    before.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    before.supportedSecondaryTypes = {HXSecondaryType::None};
    before.make = [](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<Before>();
    };
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(std::move(before));
    registry->registerDescriptor(LicenseFlowItem::descriptor());
    ASSERT_TRUE(harness.start(registry));
    ASSERT_TRUE(harness.waitForIdlePane("Before"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane(LicenseViewerController::kIdentifier));
    // An idle pane may still be loading its documents, so the press waits until Disagree is
    // enabled.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isEnabled("Cancel Button"); }));
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForIdlePane("Before"));
    EXPECT_TRUE(daemon().waitForCall("setTOSRequiredCookie"));
    EXPECT_TRUE(harness.capture.contains("User went back through license pane, replaced cookie with success: true"));
    EXPECT_FALSE(harness.driver.exists("Alert Button 1")) << "no shut-down question where Back is allowed";
}

TEST_F(LicensePaneTest, DisagreeOnTheFirstPaneAsksToShutDown) {
    auto drummet = std::make_shared<fakes::FakeFrankenDrummetManager>();
    ASSERT_TRUE(showPane());
    // Has to be in place before Shut Down is pressed, so that the request reaches this fake and
    // can be counted.
    harness.state->setDrummetManager(drummet);
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Button 2"); }));
    EXPECT_EQ(harness.driver.text("Alert Message"), "Are you sure you want to quit setup?");
    EXPECT_EQ(harness.driver.text("Alert Button 1"), "Shut Down");
    EXPECT_EQ(harness.driver.text("Alert Button 2"), "Cancel");

    ASSERT_TRUE(harness.press("Alert Button 2"));
    harness.settle();
    EXPECT_TRUE(harness.capture.contains("Dismissing alert"));
    EXPECT_EQ(harness.current(), LicenseViewerController::kIdentifier);
    EXPECT_TRUE(harness.driver.isEnabled(PaneHarness::kContinueButton)) << "the buttons are given back";
    EXPECT_TRUE(harness.driver.isEnabled("Cancel Button"));
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_EQ(drummet->calls.countOperation("shutdown"), 0u);

    // The second round proves that the buttons given back after Cancel really work, and this time
    // takes the other answer.
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Button 1"); }));
    ASSERT_TRUE(harness.press("Alert Button 1"));
    ASSERT_TRUE(harness.pumpUntil([&] { return drummet->calls.countOperation("shutdown") == 1u; }));
    EXPECT_TRUE(drummet->okToQuit());
    EXPECT_TRUE(harness.capture.contains("Shutting down"));
    // Shutting down does not put the terms marker back, unlike going back to an earlier pane.
    EXPECT_EQ(daemon().calls.countOperation("setTOSRequiredCookie"), 0u);
}

// One harness per case: each is a run of its own.
TEST(LicenseStep, DoesNotRunWithoutTheMarkerOrAfterTheCloudSignInAgreed) {
    struct Case {
        const char* name;
        bool marker;
        bool agreedInCloud;
    };
    // The first case lacks the marker. The second has it, but the cloud sign-in has already agreed
    // to the terms, so the marker alone does not make the step run.
    for (const Case& c : {Case{"no marker", false, false}, Case{"agreed in the cloud sign-in", true, true}}) {
        SCOPED_TRACE(c.name);
        PaneHarness run;
        if (c.marker) run.root.write(kHXTOSRequiredCookiePath, "");
        HXResetMarkerCachesForTesting();
        run.neighbours.cirrant->answers.set("agreedToTOS", c.agreedInCloud);
        auto registry = std::make_shared<HXFlowItemRegistry>();
        registry->registerDescriptor(LicenseFlowItem::descriptor());
        ASSERT_TRUE(run.start(registry, {}, false));
        ASSERT_TRUE(run.pumpUntil([&] { return run.capture.contains("Not using License for initial flow because it does not need to run"); }));
        EXPECT_EQ(run.current(), "");
        EXPECT_FALSE(run.capture.contains("Loading licenses..."));
        // An agreement given in the cloud sign-in uses up the marker as well, so the daemon is
        // asked to remove it although no pane was shown.
        if (c.agreedInCloud) {
            EXPECT_TRUE(run.neighbours.systemAdministration->waitForCall("removeTOSRequiredCookie"));
        }
    }
    // This test has no fixture whose destructor would do it, so the caches are reset here for
    // whatever runs next.
    HXResetMarkerCachesForTesting();
}

TEST_F(LicensePaneTest, ASkipByManagementRemovesTheTermsMarkerAndOtherSkipsDoNot) {
    // The skip handler needs just a state, so one is built from the neighbours and no window is
    // started.
    harness.state = harness.neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 501);
    LicenseFlowItem::flowItemSkipped(FlowItemSkipReason::drummetSecondaryType, *harness.state);
    LicenseFlowItem::flowItemSkipped(FlowItemSkipReason::cloudConfig, *harness.state);
    EXPECT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    // Two skips must give exactly one removal; two would mean that the reason for the skip is
    // ignored.
    EXPECT_EQ(daemon().calls.countOperation("removeTOSRequiredCookie"), 1u);
}

}  // namespace
