// The keyboard model over the input-source service of a temporary user:
// the lookups, what enabling and selecting a source leaves enabled (an
// ASCII-capable layout stays at hand), the modes of the Chinese methods with
// the handwriting palette, and the default input source set once.

#include "intl/keyboards/QVKeyboard.h"

#include "platform/foundation/StringTable.h"
#include "platform/inputsources/InputSourceService.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::inputsources::InputSource;
using platform::inputsources::InputSourceService;
using Strings = std::vector<std::string>;

constexpr const char* kJapanese = "corvane.inputmethod.Japanese";
// A mode of the Japanese method above: a source of its own to the service, but not a keyboard in
// the lookups.
constexpr const char* kHiragana = "corvane.inputmethod.Japanese.Hiragana";
constexpr const char* kTraditional = "corvane.inputmethod.TCIM";
constexpr const char* kCantonese = "corvane.inputmethod.TYIM";

// QVKeyboard and Preferences hold state for the whole process, so the fixture clears both before
// and after each test. Without that, the current keyboard or the default-source mark of one test
// would decide the outcome of the next.
class QVKeyboardModel : public ::testing::Test {
protected:
    QVKeyboardModel() {
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
        QVKeyboard::resetProcessStateForTesting();
    }
    // Undoes the constructor in reverse order; the members are still alive while this body runs.
    ~QVKeyboardModel() override {
        QVKeyboard::resetProcessStateForTesting();
        platform::Preferences::resetProcessState();
    }

    // The user's state before a switch: `enabled` in order, the last one selected.
    void start(InputSourceService& s, const Strings& enabled) {
        // Clears what the previous table row left enabled, so that the list afterwards holds just
        // the sources named by the caller.
        for (const auto& id : s.enabledIdentifiers()) s.disable(id);
        // ASSERT_TRUE returns from the function it stands in, which is why this helper has to
        // return void.
        for (const auto& id : enabled) ASSERT_TRUE(s.enable(id)) << id;
        // An empty list is allowed and leaves nothing enabled; there is then no last entry to
        // select.
        if (!enabled.empty()) {
            ASSERT_TRUE(s.select(enabled.back()));
        }
    }
    // Takes the list by value, so the caller's order is kept. It serves comparisons where only the
    // set of enabled sources matters.
    static Strings sorted(Strings list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    // Members are built in this order and torn down in reverse, so the temporary root outlives the
    // log capture and both services.
    testing_support::TempRoot root;
    platform::log::Capture log;
    InputSourceService service;
    // A second service with its own enabled and selected sources. With the flag set, the
    // Traditional method has three modes, handwriting last; in the plain service it has two.
    InputSourceService withHandwriting{InputSourceService::kDefaultLayoutsDatabase, true};
};

TEST_F(QVKeyboardModel, LookupsListKeyboardsNotTheirModesAndFindAModesMethod) {
    const auto all = QVKeyboard::allKeyboards(service);
    // Guards the loop below, which would pass without checking anything if the list came back
    // empty.
    ASSERT_GT(all.size(), 100u);
    for (const auto& keyboard : all) {
        EXPECT_NE(keyboard.sourceID(), kHiragana);
        EXPECT_NE(keyboard.sourceID(), QVKeyboard::kChineseHandwritingIdentifier);
    }
    const auto french = QVKeyboard::keyboardWithSourceID(service, "xkb:fr");
    // Both the record and its resource number are optional, and the next line dereferences them.
    ASSERT_TRUE(french && french->resID());
    EXPECT_EQ(QVKeyboard::keyboardWithResID(service, *french->resID()), french);
    EXPECT_FALSE(QVKeyboard::keyboardWithResID(service, 0)) << "every input method has 0; none is a layout";

    // The unknown identifier is dropped and leaves no gap, so three identifiers give two records
    // and the Japanese method sits at index 1.
    const auto keyboards = QVKeyboard::keyboardsFromKeyboardSourceIDs(service, {"xkb:de", "no-such-source", kJapanese});
    EXPECT_EQ(QVKeyboard::keyboardSourceIDsFromKeyboards(keyboards), (Strings{"xkb:de", kJapanese}));
    EXPECT_TRUE(keyboards[1].isInputMethod(service));
    EXPECT_FALSE(keyboards[0].isInputMethod(service));

    // Given the source of a mode, this overload answers with the record of the method that owns
    // it.
    const auto method = QVKeyboard::keyboardWithInputSource(service, *service.sourceWithIdentifier(kHiragana));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->sourceID(), kJapanese);
}

TEST_F(QVKeyboardModel, SwitchingKeepsAnAsciiLayoutAtHandAndRetiresWhatWasLeft) {
    struct Case {
        const char* what;
        // The order counts: start selects the last entry, and that is the source being switched
        // away from.
        Strings before;  // the last one is selected
        const char* chosen;
        std::optional<std::string> language;
        Strings enabledAfter;
    };
    const Case cases[] = {
        {"a Latin layout to a Japanese method: the language's ASCII layout joins it", {"xkb:fr"}, kJapanese, "ja",
         {"xkb:us", kJapanese}},
        {"between two Latin layouts: no fallback is added", {"xkb:fr"}, "xkb:de", std::nullopt, {"xkb:de"}},
        {"a mode of the current method: both are one method, nothing is disabled", {"xkb:us", kJapanese}, kHiragana,
         std::nullopt, {"xkb:us", kJapanese, kHiragana}},
        {"back to a Latin layout: the old fallback and the method go", {"xkb:us", kJapanese}, "xkb:fr", std::nullopt,
         {"xkb:fr"}},
        {"the selected source again: nothing changes", {"xkb:fr"}, "xkb:fr", std::nullopt, {"xkb:fr"}},
    };
    // start resets the service for each row, but the keyboard QVKeyboard holds as current carries
    // over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(service, c.before);
        // The fallback serves a mode, which is not listed among the keyboards. value_or evaluates
        // its argument in every row, so each chosen identifier must name a source the service
        // knows.
        const auto keyboard = QVKeyboard::keyboardWithSourceID(service, c.chosen)
                                  .value_or(QVKeyboard::keyboardWithInputSource(*service.sourceWithIdentifier(c.chosen)));
        QVKeyboard::setCurrentKeyboard(service, keyboard, c.language);
        // Compared as sets, since the order in which the fallback joins is not the point. In the
        // first row xkb:fr goes, while xkb:us comes in beside the Japanese method, which cannot
        // serve as the ASCII layout itself.
        EXPECT_EQ(sorted(service.enabledIdentifiers()), sorted(c.enabledAfter));
        EXPECT_EQ(service.selectedIdentifier(), c.chosen);
        // The current keyboard is held by the process, not by the service, so it is checked apart
        // from the service's selection.
        EXPECT_EQ(QVKeyboard::currentKeyboard(), keyboard);
    }
}

TEST_F(QVKeyboardModel, ARecordWithoutASourceChangesNothing) {
    start(service, {"xkb:fr"});
    // The record has a name but no sourceID. The switch must stop before it retires the old
    // source, or the user would be left without a keyboard.
    QVKeyboard::setKeyboard(service, {{"LocalizedName", "Nameless"}}, std::nullopt);
    EXPECT_EQ(service.enabledIdentifiers(), Strings{"xkb:fr"});
    EXPECT_EQ(service.selectedIdentifier(), "xkb:fr");
}

TEST_F(QVKeyboardModel, ChineseMethodsOfferHandwritingOnlyWhenTheHardwareTakesIt) {
    const auto traditional = *QVKeyboard::keyboardWithSourceID(withHandwriting, kTraditional);
    const auto names = traditional.modeNames(withHandwriting);
    ASSERT_TRUE(names);
    // The order matters as well as the names: positions in this list are the indices
    // selectInputModeAtIndices takes, so handwriting is index 2 in the tests below.
    EXPECT_EQ(*names, (Strings{"Zhuyin – Traditional", "Pinyin – Traditional", "Handwriting – Traditional"}));
    EXPECT_EQ(traditional.defaultModeName(withHandwriting), "Zhuyin – Traditional");

    // Clears what the process holds before the other service is asked, so that the second answer
    // cannot rest on the first.
    QVKeyboard::resetProcessStateForTesting();
    const auto plain = *QVKeyboard::keyboardWithSourceID(service, kTraditional);
    EXPECT_EQ(plain.modes(service).size(), 2u);
    EXPECT_FALSE(QVKeyboard::keyboardWithSourceID(service, "xkb:fr")->modeNames(service)) << "a layout has no modes";
}

TEST_F(QVKeyboardModel, ChosenTypingStylesAreEnabledAndHandwritingAloneRetiresTheTraditionalMethod) {
    struct Case {
        const char* what;
        const char* method;
        // Positions in the method's list of modes, counted from 0.
        std::set<std::size_t> indices;
        bool methodStaysEnabled;
        Strings logged;
    };
    // Handwriting counts as alone when it is the whole set of indices. {2} meets that and the
    // Traditional method is retired. {2, 7} holds two entries, so although 7 lies past the three
    // modes and is skipped, the method stays enabled.
    const Case cases[] = {
        {"Traditional, handwriting alone", kTraditional, {2}, false,
         {"Only Handwriting is enabled, disabling: corvane.inputmethod.TCIM"}},
        // An index past the end is skipped but still counts as chosen.
        {"Cantonese, handwriting and an index past the end: the method is left as it is", kCantonese, {2, 7}, true,
         {"selectedIndice index 7 is larger than modes count 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVKeyboard::resetProcessStateForTesting();
        start(withHandwriting, {});
        // The capture lasts for the whole test, so it is emptied for each row; otherwise a line
        // from an earlier row could satisfy the check below.
        log.clear();
        auto daemon = std::make_shared<fakes::FakeSystemAdministration>();
        auto keyboard = *QVKeyboard::keyboardWithSourceID(withHandwriting, c.method);
        // Starting from nothing enabled, this switch enables the method, which gives the selection
        // below something to retire or to keep.
        QVKeyboard::setCurrentKeyboard(withHandwriting, keyboard, std::nullopt);
        keyboard.selectInputModeAtIndices(withHandwriting, daemon, c.indices);

        EXPECT_TRUE(withHandwriting.isEnabled(QVKeyboard::kChineseHandwritingIdentifier));
        EXPECT_EQ(withHandwriting.isEnabled(c.method), c.methodStaysEnabled);
        // The remembered index is that of the handwriting mode, even when the set also holds the
        // larger 7.
        EXPECT_EQ(keyboard.inputModeIndex(), 2);
        // One selection makes one machine-wide write, however many indices it carries. The count
        // is asserted first because the next check reads the first line.
        ASSERT_EQ(daemon->calls.lines().size(), 1u);
        // Only the domain and the key are matched here; the languages written are compared in full
        // in a later test.
        EXPECT_NE(daemon->calls.lines()[0].find("corvane.Toolvane CorvaneEnabledHandwritingLanguages="),
                  std::string::npos)
            << daemon->calls.lines()[0];
        for (const auto& line : c.logged) EXPECT_TRUE(testing_support::logged(log, line)) << line;
    }
}

TEST_F(QVKeyboardModel, TwoTypingStylesOfTheTraditionalMethodDisableTheOthersAndSelectTheFirstOrdinaryOne) {
    auto daemon = std::make_shared<fakes::FakeSystemAdministration>();
    auto keyboard = *QVKeyboard::keyboardWithSourceID(withHandwriting, kTraditional);
    QVKeyboard::setCurrentKeyboard(withHandwriting, keyboard, std::nullopt);
    const auto modes = keyboard.modes(withHandwriting);
    ASSERT_EQ(modes.size(), 3u);
    // Mode 0 is enabled by hand so that its disabling below is a real change and not merely its
    // starting state.
    ASSERT_TRUE(withHandwriting.enable(modes[0].identifier));

    // Index 1 is the first chosen mode that is not handwriting, so it becomes the selected source;
    // mode 0 is not in the set and is disabled.
    keyboard.selectInputModeAtIndices(withHandwriting, daemon, {1, 2});
    EXPECT_FALSE(withHandwriting.isEnabled(modes[0].identifier));
    EXPECT_TRUE(withHandwriting.isEnabled(modes[1].identifier));
    EXPECT_EQ(withHandwriting.selectedIdentifier(), modes[1].identifier) << "handwriting is never the selected one";
    EXPECT_TRUE(testing_support::logged(log, "Disabling: " + modes[0].identifier));
    EXPECT_EQ(QVKeyboard::enabledInputSources(withHandwriting),
              Strings{modes[1].identifier})
        << "a method with modes counts as its enabled modes; the hidden handwriting palette is no keyboard";
}

// A daemon client that keeps what each machine-wide write carried.
class KeepingDaemon : public fakes::FakeSystemAdministration {
public:
    // Keeps the value itself, which can be compared exactly, and then lets the base fake handle
    // the call as usual. The reply is moved because it is only passed on.
    void writeMachineDefaults(const platform::Value& values, const std::string& domain, SuccessReply reply) override {
        written.push_back(values);
        FakeSystemAdministration::writeMachineDefaults(values, domain, std::move(reply));
    }
    std::vector<platform::Value> written;
};

// The typing styles chosen belong to the record they were offered for: its
// own bundle decides the handwriting languages and what is retired, whatever
// keyboard the process holds as current.
TEST_F(QVKeyboardModel, TypingStylesFollowTheRecordsOwnMethodNotTheCurrentKeyboard) {
    constexpr const char* kSimplified = "corvane.inputmethod.SCIM";
    struct Case {
        const char* current;
        const char* method;
        const char* handwriting;
        bool methodStaysEnabled;
    };
    // In each row the current keyboard would give another result than the record: in the first, a
    // Simplified keyboard is current, yet zh-Hant is written and the Traditional method is
    // retired. Handwriting alone retires the Traditional and Simplified methods but leaves the
    // Cantonese one enabled.
    const Case cases[] = {
        {kSimplified, kTraditional, "zh-Hant", false},
        {"xkb:fr", kSimplified, "zh-Hans", false},
        {kTraditional, kCantonese, "yue-Hant", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " while " + c.current + " is current");
        QVKeyboard::resetProcessStateForTesting();
        start(withHandwriting, {});
        QVKeyboard::setCurrentKeyboard(withHandwriting, *QVKeyboard::keyboardWithSourceID(withHandwriting, c.current));
        // The method is not the current keyboard, so the switch above did not enable it. Without
        // this line the rows that expect it disabled would pass without any work being done.
        ASSERT_TRUE(withHandwriting.enable(c.method));
        auto daemon = std::make_shared<KeepingDaemon>();
        auto keyboard = *QVKeyboard::keyboardWithSourceID(withHandwriting, c.method);
        // Makes sure that index 2 exists and is the last mode, the handwriting one.
        ASSERT_EQ(keyboard.modes(withHandwriting).size(), 3u);

        keyboard.selectInputModeAtIndices(withHandwriting, daemon, {2});
        ASSERT_EQ(daemon->written.size(), 1u);
        // The whole dictionary is compared, so a further key, or a second language taken from the
        // current keyboard, would fail.
        EXPECT_EQ(daemon->written[0],
                  platform::Value::dictionary(
                      {{QVKeyboard::kHandwritingLanguagesKey, platform::Value::array({c.handwriting})}}));
        EXPECT_EQ(withHandwriting.isEnabled(c.method), c.methodStaysEnabled);
        EXPECT_TRUE(withHandwriting.isEnabled(c.current)) << "the current keyboard is not touched";
    }
}

// Two records are equal when script, bundle and resource number agree (both
// without a number counts as agreeing), whatever their source; without a
// script or a bundle a record equals nothing, not even itself.
TEST_F(QVKeyboardModel, RecordsAreEqualByScriptBundleAndResourceNumber) {
    // Builds a record from the parts given. A missing script or number, or an empty bundle, leaves
    // its key out altogether, so the rows test absence and not an empty value.
    auto record = [](std::optional<std::int64_t> script, const char* bundle, std::optional<std::int64_t> resID,
                     const char* source) {
        // The names follow the source, so records made with "x" and "y" differ in three fields and
        // must still compare equal.
        platform::Dictionary info{{"sourceID", source}, {"LocalizedName", source}, {"ResName", source}};
        if (script) info["ScriptID"] = *script;
        if (*bundle) info["BundleID"] = bundle;
        if (resID) info["ResID"] = *resID;
        return QVKeyboard(info);
    };
    struct Case {
        const char* what;
        QVKeyboard a;
        QVKeyboard b;
        bool equal;
    };
    const Case cases[] = {
        {"same script, bundle and number, other sources", record(0, "b", 5, "x"), record(0, "b", 5, "y"), true},
        {"both without a number", record(7, "b", std::nullopt, "x"), record(7, "b", std::nullopt, "y"), true},
        {"one without a number", record(7, "b", 5, "x"), record(7, "b", std::nullopt, "x"), false},
        {"other numbers", record(0, "b", 5, "x"), record(0, "b", 6, "x"), false},
        {"other scripts", record(0, "b", 5, "x"), record(1, "b", 5, "x"), false},
        {"other bundles", record(0, "b", 5, "x"), record(0, "c", 5, "x"), false},
        {"no bundle, to itself", record(0, "", 5, "x"), record(0, "", 5, "x"), false},
        {"no script, to itself", record(std::nullopt, "b", 5, "x"), record(std::nullopt, "b", 5, "x"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isEqual(c.b), c.equal) << c.what;
        // Asked the other way round too, because the answer must not depend on which record is
        // asked. That matters most where only one side has a number.
        EXPECT_EQ(c.b.isEqual(c.a), c.equal) << c.what;
    }
    // The table compares two separate records; this compares one object with itself, so a shortcut
    // by address would be caught.
    const QVKeyboard alone = record(0, "", 5, "x");
    EXPECT_FALSE(alone.isEqual(alone));
}

TEST_F(QVKeyboardModel, TheDefaultInputSourceIsSetOncePerProcess) {
    start(service, {"xkb:jp"});
    // Counts how often the proposals are requested, which shows when a call gets as far as needing
    // them.
    int asked = 0;
    auto proposals = [&] {
        ++asked;
        return std::vector<InputSource>{};
    };
    // No proposals for an English locale: not set, so a later call still decides.
    QVKeyboard::setDefaultSystemInputSource(service, {"en-GB"}, proposals);
    // The English call had to ask for proposals, got an empty list and left the default open.
    EXPECT_EQ(asked, 1);
    // The language matches whatever its letter case, and Japanese is settled without proposals:
    // the count is still 1 at the end.
    QVKeyboard::setDefaultSystemInputSource(service, {"JA-jp"}, proposals);
    EXPECT_EQ(service.selectedIdentifier(), "xkb:jp");
    // Set now: nothing is done again, whatever the language.
    ASSERT_TRUE(service.disable("xkb:jp"));
    QVKeyboard::setDefaultSystemInputSource(service, {"ja"}, proposals);
    // If the default were still open, this call would ask for proposals as the first one did and
    // raise the count to 2.
    QVKeyboard::setDefaultSystemInputSource(service, {"en-GB"}, proposals);
    EXPECT_FALSE(service.isEnabled("xkb:jp"));
    EXPECT_EQ(asked, 1);
}

}  // namespace
