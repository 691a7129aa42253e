// The four multilingual flow items as tables: whether each pane runs for a
// locale, the nearby device's languages and the person's choice to
// customise; what leaving each pane commits; the summary's skipped notice;
// and the nearby device's languages applied again only when their inputs
// changed.

#include "flow/state/SetupStateManager.h"
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"
#include "intl/multilingual/MultilingualFlowItems.h"
#include "support/FakeNeighbours.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Value;
using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;
using Strings = std::vector<std::string>;

// Holds the two fakes that the flow items of one table row share, so what the test sets on them
// reaches each item, and what an item commits shows in the same call list. Rows build a fresh one,
// which keeps flags and recorded calls apart.
struct Items {
    std::shared_ptr<fakes::FakeMultilingualManager> manager = std::make_shared<fakes::FakeMultilingualManager>();
    std::shared_ptr<fakes::FakeProximitySetupManager> proximity = std::make_shared<fakes::FakeProximitySetupManager>();

    template <typename Item>
    std::shared_ptr<Item> make(const std::string& locale) {
        return std::make_shared<Item>(manager, proximity, locale);
    }
    // The keyboard item takes one more constructor argument than the others, so the template above
    // cannot build it.
    std::shared_ptr<MultilingualKeyboardFlowItem> keyboard(const std::string& locale) {
        return std::make_shared<MultilingualKeyboardFlowItem>(manager, proximity, nullptr, locale);
    }
};

// Turns the callback into a return value. The answer has to arrive before needsToRun returns; if
// none does, the test is marked as failed and the result reads as false.
bool asked(HXFlowItem& item) {
    std::optional<bool> answer;
    item.needsToRun([&](bool value) { answer = value; });
    EXPECT_TRUE(answer.has_value()) << "needsToRun answers at once";
    return answer.value_or(false);
}

TEST(MultilingualFlowItems, WhichPanesRunForALocaleNearbyLanguagesAndCustomising) {
    struct Case {
        const char* locale;  // en_IN: multilingual and input selection; fr_CA: multilingual; de_DE: neither
        Value proximity;
        bool customized;
        bool summary, languages, keyboards, dictation;
    };
    // Two identifiers are the fewest that count as a nearby list.
    const Value two = Value::array({"fr-FR", "en-GB"});
    const Value one = Value::array({"fr-FR"});
    // With no list that counts, fr_CA runs the summary and, once customised, the other three panes
    // as well. A list of two turns all four off there, while en_IN still runs its keyboards pane
    // because it has input selection.
    const std::vector<Case> cases{
        {"de_DE", Value(), true, false, false, false, false},
        {"fr_CA", Value(), false, true, false, false, false},
        {"fr_CA", Value(), true, true, true, true, true},
        {"fr_CA", one, true, true, true, true, true},  // one language counts as none
        {"fr_CA", Value::array({"fr-FR", 3}), true, true, true, true, true},  // not a list of identifiers
        {"fr_CA", two, true, false, false, false, false},
        {"en_IN", two, true, false, false, true, false},
        // Nearby languages alone make the base run; the summary then applies them.
        {"de_DE", two, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        Items items;
        items.proximity->answers.set("languageSettings", c.proximity);
        SCOPED_TRACE(std::string(c.locale) + " " + c.proximity.description());
        items.manager->setCustomized(c.customized);
        EXPECT_EQ(asked(*items.make<MultilingualLanguageFlowItem>(c.locale)), c.languages);
        EXPECT_EQ(asked(*items.keyboard(c.locale)), c.keyboards);
        EXPECT_EQ(asked(*items.make<MultilingualDictationFlowItem>(c.locale)), c.dictation);
        // The summary is asked last because its asking can have effects: with two nearby languages
        // it applies them and sets the customised flag, which the other panes read.
        EXPECT_EQ(asked(*items.make<MultilingualExpressFlowItem>(c.locale)), c.summary);
    }
}

TEST(MultilingualFlowItems, TheSummaryAppliesNearbyLanguagesOnlyWhenTheirInputsChanged) {
    struct Case {
        const char* locale;
        Strings calls;
    };
    // With input selection, en_IN is marked as customised and gets languages and dictation applied
    // separately, without the keyboards, whose pane still runs. fr_CA has no such pane to wait
    // for, so the flag is cleared and all three are applied in one call.
    const std::vector<Case> cases{
        {"en_IN", {"setLanguageOrder", "setCustomized 1", "applyLanguageSettings", "applyDictationSettings"}},
        {"fr_CA", {"setLanguageOrder", "setCustomized 0", "applyLanguageKeyboardDictationSettings"}},
    };
    for (const auto& c : cases) {
        Items items;
        items.proximity->answers.set("languageSettings", Value::array({"fr-FR", "en-GB"}));
        auto summary = items.make<MultilingualExpressFlowItem>(c.locale);
        // The answer is no, yet the question itself does the work: the nearby languages are
        // applied while the item decides whether to run.
        EXPECT_FALSE(asked(*summary));
        auto lines = items.manager->calls.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("fr-FR"), std::string::npos) << lines[0];
        // The first line also carries the languages, already checked above, so it is cut at the
        // first space to leave the operation's name. The other lines keep their arguments, such as
        // the 1 in "setCustomized 1".
        lines[0] = lines[0].substr(0, lines[0].find(' '));
        EXPECT_EQ(lines, c.calls) << c.locale;
        // Asked again with the same inputs: nothing is applied again.
        items.manager->calls.clear();
        EXPECT_FALSE(asked(*summary));
        EXPECT_TRUE(items.manager->calls.lines().empty()) << c.locale;
        // The device sends another list: applied once more.
        items.proximity->answers.set("languageSettings", Value::array({"de-DE", "en-GB"}));
        EXPECT_FALSE(asked(*summary));
        // The previous question left the call list empty, so the single entry belongs to the new
        // list.
        EXPECT_EQ(items.manager->calls.countOperation("setLanguageOrder"), 1u) << c.locale;
    }
}

TEST(MultilingualFlowItems, LeavingEachPaneCommitsItsPart) {
    struct Case {
        const char* item;
        Nav navigation;
        Strings calls;
        Action action;
    };
    // Only Next accepts the summary: it clears the customised flag and applies everything. The
    // other ways out set the flag and apply nothing, and Cancel still moves the flow forward.
    // Going back from one of the other panes hands the manager "none" for that pane's part.
    const std::vector<Case> cases{
        {"summary", Nav::Next, {"setCustomized 0", "applyLanguageKeyboardDictationSettings"}, Action::Forward},
        {"summary", Nav::Alternate, {"setCustomized 1"}, Action::Forward},
        {"summary", Nav::Back, {"setCustomized 1"}, Action::Back},
        {"summary", Nav::Cancel, {"setCustomized 1"}, Action::Forward},
        {"languages", Nav::Back, {"setLanguageOrder none"}, Action::Back},
        {"dictation", Nav::Back, {"setPreferredDictationLanguages none"}, Action::Back},
        {"keyboards", Nav::Back, {"setEnabledInputSources none"}, Action::Back},
    };
    for (const auto& c : cases) {
        Items items;
        std::shared_ptr<HXFlowItem> item;
        // Copied into a std::string so that the comparisons below look at the text and not at
        // pointers.
        const std::string name = c.item;
        if (name == "summary") item = items.make<MultilingualExpressFlowItem>("fr_CA");
        if (name == "languages") item = items.make<MultilingualLanguageFlowItem>("fr_CA");
        if (name == "dictation") item = items.make<MultilingualDictationFlowItem>("fr_CA");
        if (name == "keyboards") item = items.keyboard("fr_CA");
        // Counted apart from the action, since a second reply with the same action would otherwise
        // go unnoticed.
        int replies = 0;
        std::optional<Action> action;
        item->flowItemCompleted(c.navigation, [&](Action a) {
            ++replies;
            action = a;
        });
        EXPECT_EQ(replies, 1) << name;
        EXPECT_EQ(action, c.action) << name;
        // The list is compared whole and in order, so an extra commit fails as well as a missing
        // one.
        EXPECT_EQ(items.manager->calls.lines(), c.calls) << name;
    }
}

TEST(MultilingualFlowItems, TheSkippedSummaryClearsCustomisedUnlessNearbyLanguagesMayNeedIt) {
    struct Case {
        Value proximity;
        FlowItemSkipReason reason;
        bool cleared;
    };
    // The flag survives only when a list of at least two languages meets the reason none. A single
    // language counts as no list, and with cloudConfig the flag is cleared even when there are
    // two.
    const std::vector<Case> cases{
        {Value(), FlowItemSkipReason::none, true},
        {Value::array({"fr-FR", "en-GB"}), FlowItemSkipReason::none, false},
        {Value::array({"fr-FR"}), FlowItemSkipReason::none, true},
        {Value::array({"fr-FR", "en-GB"}), FlowItemSkipReason::cloudConfig, true},
    };
    for (const auto& c : cases) {
        auto neighbours = testing_support::FakeNeighbours::all();
        neighbours.proximitySetup->answers.set("languageSettings", c.proximity);
        auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        // Set beforehand so that clearing it is visible; the state works on the same manager as
        // the one checked below.
        neighbours.multilingual->setCustomized(true);
        MultilingualExpressFlowItem::flowItemSkipped(c.reason, *state);
        EXPECT_EQ(neighbours.multilingual->customized(), !c.cleared) << c.proximity.description();
    }
}

TEST(MultilingualFlowItems, DescriptorsAnswerTheCatalogueAndNeedAMultilingualModel) {
    // The order here must match the expected list below, since both are read with the same index.
    const std::vector<HXFlowItemDescriptor> descriptors{
        MultilingualExpressFlowItem::descriptor(), MultilingualLanguageFlowItem::descriptor(),
        MultilingualKeyboardFlowItem::descriptor(nullptr), MultilingualDictationFlowItem::descriptor()};
    const std::vector<std::pair<HXFlowItemKind, PelwickSkipKey>> expected{
        {HXFlowItemKind::MultilingualExpress, PelwickSkipKey::ExpressLanguage},
        {HXFlowItemKind::MultilingualLanguage, PelwickSkipKey::Language},
        {HXFlowItemKind::MultilingualKeyboard, PelwickSkipKey::Keyboard},
        {HXFlowItemKind::MultilingualDictation, PelwickSkipKey::SpokenLanguage}};
    auto without = testing_support::FakeNeighbours::all();
    // The manager has to be removed before the state is made, so that the state is built without
    // one.
    without.multilingual.reset();
    auto bare = without.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    auto with = testing_support::FakeNeighbours::all();
    auto full = with.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        EXPECT_EQ(descriptors[i].kind, expected[i].first);
        EXPECT_EQ(descriptors[i].skipKey, expected[i].second);
        EXPECT_EQ(descriptors[i].supportedPrimaryTypes, std::vector<HXPrimaryType>{HXPrimaryType::Pelwick});
        EXPECT_EQ(descriptors[i].supportedSecondaryTypes, std::vector<HXSecondaryType>{HXSecondaryType::None});
        // Without a multilingual manager the factory gives a null item instead of one that could
        // not commit anything.
        EXPECT_EQ(descriptors[i].make(bare), nullptr);
        EXPECT_NE(descriptors[i].make(full), nullptr);
    }
    // Index 0 is the summary, whose descriptor has to carry the skipped notice for the flow to be
    // able to call it.
    EXPECT_TRUE(descriptors[0].flowItemSkipped);
}

}  // namespace
