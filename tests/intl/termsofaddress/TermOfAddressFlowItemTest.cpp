// The terms-of-address item without a window: whether the question is asked,
// what the nearby device's form does, and what each way of leaving commits.

#include "intl/termsofaddress/TermOfAddressFlowItem.h"
#include "intl/termsofaddress/TermOfAddressButton.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"

#include "../IntlTestSupport.h"
#include "flow/state/HXPerUserState.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeLocalUserAccountManager.h"
#include "support/fakes/FakeProximitySetupManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::locale::GrammaticalInflection;
using platform::locale::InflectionService;
using Navigation = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

// Drives the terms-of-address item with no window and checks its two decisions: whether its pane
// runs, and what each way of leaving writes. A test first arranges the per-user record, the
// inflection service and the fakes, then builds an item around them, calls it and reads the same
// objects back. That state outlives a single item, so the table-driven cases set it again on each
// pass. The last test turns to the pane and checks how its buttons are worded.
const GrammaticalInflection kFeminine{"feminine", GrammaticalInflection::Feminine, ""};

class TermOfAddressItemTest : public ::testing::Test {
protected:
    // Builds a new item on each call around the fixture's shared parts, so what the item writes
    // can be read back through the fixture. The per-user record is looked up at the call, so a
    // test resets it before building the item. With no argument there is no nearby device.
    std::shared_ptr<TermOfAddressFlowItem> item(std::shared_ptr<fakes::FakeProximitySetupManager> proximity = nullptr,
                                                HXPrimaryType primary = HXPrimaryType::Pelwick) {
        return std::make_shared<TermOfAddressFlowItem>(TermOfAddressFlowItem::Parts{
            HXPerUserState::currentPerUserState(), analytics, std::move(proximity), primary, accounts, inflections});
    }
    // Turns the callback's answer into a return value. The reply has to come before needsToRun
    // returns, because the callback writes to locals of this function. A missing reply reads as
    // false, but the count check has failed the test by then.
    static bool needsToRun(HXFlowItem& item) {
        std::optional<bool> answer;
        int replies = 0;
        item.needsToRun([&](bool runs) {
            ++replies;
            answer = runs;
        });
        EXPECT_EQ(replies, 1);
        return answer.value_or(false);
    }
    // Looked up on each use, so it follows a reset made inside a test's loop.
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }

    // Declared first, so it is set up before the log capture, the fakes and the inflection
    // service, and torn down after them.
    intl_testing::Machine machine;
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<const InflectionService> inflections = std::make_shared<InflectionService>();
    std::shared_ptr<fakes::FakeLocalUserAccountManager> accounts = std::make_shared<fakes::FakeLocalUserAccountManager>();
};

TEST_F(TermOfAddressItemTest, TheQuestionIsAskedOnlyWhenNothingAnswersItAlready) {
    struct Case {
        const char* what;
        bool seen;
        std::optional<GrammaticalInflection> global;
        std::vector<std::string> languages;
        bool runs;
        const char* line;
    };
    // The first two cases use "de", which would otherwise lead to the question, so the seen mark
    // and the form already set must each win over the language. Three of the four answers are
    // false; the log line is what tells their reasons apart. "de-AT" shows that a regional variant
    // counts as a language with forms.
    const Case cases[] = {
        {"seen before", true, std::nullopt, {"de"}, false, "User has already seen term of address"},
        {"a form already set, never seen", false, kFeminine, {"de"}, false,
         "User already has term of address set, skipping"},
        {"a language with forms", false, std::nullopt, {"de-AT"}, true, "Needs term of address setting: true"},
        {"a language without forms", false, std::nullopt, {"en"}, false, "Needs term of address setting: false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HXPerUserState::resetCurrentPerUserStateForTesting();
        record().setDidSeeTermsOfAddress(c.seen);
        // The identity form stands for "nothing set", so a case without a form also wipes the one
        // left by the case before it.
        inflections->setGlobalUserInflection(c.global.value_or(GrammaticalInflection::identity()));
        platform::StringTable::setPreferredLanguages(c.languages);
        // Without this, a line logged for an earlier case could satisfy the check below.
        capture.clear();
        EXPECT_EQ(needsToRun(*item()), c.runs);
        EXPECT_TRUE(testing_support::logged(capture, c.line));
    }
}

TEST_F(TermOfAddressItemTest, TheNearbyDevicesFormIsAppliedAndThePaneSkippedInEverySetupType) {
    for (HXPrimaryType primary : {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet}) {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        inflections->setGlobalUserInflection(GrammaticalInflection::identity());
        auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
        proximity->sentInflection = kFeminine.toValue();
        // Empties the account's form, so the value stored in the first pass cannot pass for one
        // stored in the second.
        accounts->setUserChosenInflection(platform::Value());
        EXPECT_FALSE(needsToRun(*item(proximity, primary)));
        EXPECT_EQ(inflections->globalUserInflection(), kFeminine);
        EXPECT_EQ(GrammaticalInflection::fromValue(accounts->userChosenInflection()), kFeminine);
        EXPECT_TRUE(record().didSeeTermsOfAddress());
    }
}

TEST_F(TermOfAddressItemTest, AMalformedFormFromTheNearbyDeviceIsIgnoredAndThePersonAsked) {
    auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
    // The form arrives as a plain dictionary, so its contents have to be checked before use. Here
    // it must be dropped whole: no form is set and the seen mark stays off, which leaves the
    // question open.
    proximity->sentInflection = platform::Value::dictionary({{"Gender", 9}, {"Identifier", "../x"}});
    EXPECT_TRUE(needsToRun(*item(proximity)));
    EXPECT_TRUE(inflections->globalUserInflection().isIdentity());
    EXPECT_FALSE(record().didSeeTermsOfAddress());
}

TEST_F(TermOfAddressItemTest, LeavingWithoutAChoiceCommitsTheEmptyFormAndBackUndoesOnlyTheSeenMark) {
    struct Case {
        Navigation navigation;
        HXPrimaryType primary;
        Action action;
        bool seenAfter;
        std::vector<std::string> analytics;
        bool accountTakesTheEmptyForm;
    };
    // Back is the odd one out: it takes the seen mark away, reports nothing and keeps the feminine
    // form in both places. For MiniDrummet the service gets the empty form while the account
    // manager still holds the feminine one.
    const Case cases[] = {
        {Navigation::Alternate, HXPrimaryType::Pelwick, Action::Forward, true, {"optedInToFeature 0 termsOfAddress"}, true},
        {Navigation::Cancel, HXPrimaryType::Pelwick, Action::Forward, true, {"optedInToFeature 0 termsOfAddress"}, true},
        // The per-user run creates no account, so the account manager is left alone.
        {Navigation::Cancel, HXPrimaryType::MiniDrummet, Action::Forward, true, {"optedInToFeature 0 termsOfAddress"}, false},
        {Navigation::Back, HXPrimaryType::Pelwick, Action::Back, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.navigation));
        // Each case starts with the mark on and the feminine form in both stores, so a change and
        // a value left alone can be told apart.
        record().setDidSeeTermsOfAddress(true);
        inflections->setGlobalUserInflection(kFeminine);
        accounts->setUserChosenInflection(kFeminine.toValue());
        analytics->calls.clear();
        int replies = 0;
        std::optional<Action> action;
        item(nullptr, c.primary)->flowItemCompleted(c.navigation, [&](Action a) {
            ++replies;
            action = a;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(record().didSeeTermsOfAddress(), c.seenAfter);
        // Compares the whole list, so the empty one expected for Back proves that nothing was
        // reported.
        EXPECT_EQ(analytics->calls.lines(), c.analytics);
        // Back leaves the form as it was; set up later stores the empty one.
        EXPECT_EQ(inflections->globalUserInflection().isIdentity(), c.navigation != Navigation::Back);
        EXPECT_EQ(GrammaticalInflection::fromValue(accounts->userChosenInflection())->isIdentity(),
                  c.accountTakesTheEmptyForm);
    }
}

}  // namespace

namespace {

// A form without a gender shows its description alone; the others add their
// exemplar word.
TEST(TermsOfAddressPane, AFormWithoutAGenderHasNoExemplarWord) {
    intl_testing::Machine machine({"es"});
    auto pane = TermsOfAddressViewController::make(std::make_shared<platform::locale::InflectionService>());
    // The result is dropped; the call is made for its effect, before the buttons are read.
    pane->view();
    const auto buttons = pane->radioButtons();
    ASSERT_EQ(buttons.size(), 3u);
    std::vector<std::size_t> runs;
    for (const auto& button : buttons) runs.push_back(button->attributedTitle.get()->runs().size());
    // One run for the description and one for the exemplar word gives 2 for the first two buttons;
    // the neutral form has its description alone, hence 1.
    EXPECT_EQ(runs, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(buttons[2]->accessibilityLabel.get(), "Neutro");
    EXPECT_EQ(buttons[0]->accessibilityLabel.get(), "Femenino: EXEMPLAR_WORD_FEMININE");
}

}  // namespace
