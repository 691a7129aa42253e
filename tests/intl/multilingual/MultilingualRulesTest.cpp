// The multilingual model's decisions that need no service, as tables: the
// proposed languages, the summary and analytics texts, the dictation labels
// with their dialects, the languages a nearby device may hand over, and the
// editing rules of the three lists.

#include "intl/multilingual/MultilingualListRules.h"
#include "intl/multilingual/MultilingualRules.h"
#include "platform/locale/LanguageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Array;
using platform::Value;
using Strings = std::vector<std::string>;

// The preferred language replaces the defaults that share its base language and goes to the front.
// It is not added when no default matches, so the merge never brings in a language the locale does
// not propose.
TEST(MultilingualRules, ThePreferredLanguageTakesThePlaceOfTheDefaultOfItsBaseLanguage) {
    struct Case {
        Strings defaults;
        std::optional<std::string> preferred;
        Strings expected;
    };
    // With es-MX the default es-US is dropped and es-MX leads, giving es-MX and en-US. With de-DE
    // both de-CH and de-AT go and fr-CH remains. The script belongs to the base language, so
    // zh-Hant-TW does not match zh-Hans-CN and the defaults stay as they are.
    const std::vector<Case> cases{
        {{"en-US", "es-US"}, "en-GB", {"en-GB", "es-US"}},
        {{"en-US", "es-US"}, "fr", {"en-US", "es-US"}},
        {{"en-US", "es-US"}, "es-MX", {"es-MX", "en-US"}},
        {{"en-US", "es-US"}, std::nullopt, {"en-US", "es-US"}},
        // A second default of the same base language changes nothing.
        {{"de-CH", "fr-CH", "de-AT"}, "de-DE", {"de-DE", "fr-CH"}},
        {{}, "en-GB", {}},
        {{"zh-Hans-CN", "en-CN"}, "zh-Hant-TW", {"zh-Hans-CN", "en-CN"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intl::mergePreferredLanguage(c.defaults, c.preferred), c.expected)
            << "preferred " << c.preferred.value_or("none");
}

TEST(MultilingualRules, SummaryAndAnalyticsTexts) {
    struct Case {
        Strings texts;
        std::string lines;
        std::string analytics;
    };
    // An empty text keeps its place in both forms, so the number of separators always shows how
    // many entries there were.
    const std::vector<Case> cases{
        {{}, "", ""},
        {{"English"}, "English", "English"},
        {{"English (India)", "Hindi (India)"}, "English (India)\nHindi (India)", "English (India), Hindi (India)"},
        {{"A", "", "C"}, "A\n\nC", "A, , C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intl::summaryLines(c.texts), c.lines);
        EXPECT_EQ(intl::analyticsList(c.texts), c.analytics);
    }
}

TEST(MultilingualRules, DictationLabelsNameTheDialectOfChineseLanguages) {
    // The first format takes the language and the bracketed part, the second joins dialect and
    // region inside the brackets. For zh-CN the second gives "Mandarin – China" and the first
    // makes "Chinese (Mandarin – China)" of it.
    const intl::DictationLabelTexts texts{"%@ (%@)", "%@ – %@", "HK", "Mandarin"};
    // The names come in as functions, so the rule itself needs no locale data; here the real
    // lookups are passed.
    const intl::DictationNames names{&platform::locale::LanguageInfo::displayNameOfLanguage,
                                     &platform::locale::LanguageInfo::displayNameOfRegion,
                                     &platform::locale::LanguageInfo::displayNameOfVariant};
    struct Case {
        std::string identifier;
        std::string label;
    };
    // Cantonese is reached in two ways, by the region in zh-HK and by the language in yue-CN. Hong
    // Kong takes the short text "HK" passed in above, and wuu takes its name from the locale data.
    // Other languages have no dialect, so only the region stands in the brackets.
    const std::vector<Case> cases{
        {"zh-HK", "Chinese (Cantonese – HK)"},
        {"zh-CN", "Chinese (Mandarin – China)"},
        {"yue-CN", "Chinese (Cantonese – China)"},
        {"yue-HK", "Chinese (Cantonese – HK)"},
        {"wuu-CN", "Chinese (Wu Chinese – China)"},
        {"fr-CA", "French (Canada)"},
        {"en-GB", "English (United Kingdom)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intl::dictationLabel(c.identifier, "en_US", "en_US", texts, names), c.label) << c.identifier;
}

TEST(MultilingualRules, FormatsFillTheirPlaceholdersInTurn) {
    EXPECT_EQ(intl::fillFormat("%@ (%@)", {"a", "b"}), "a (b)");
    // A placeholder without a value becomes empty, and in the line below a value without a
    // placeholder is ignored.
    EXPECT_EQ(intl::fillFormat("%@ (%@)", {"a"}), "a ()");
    EXPECT_EQ(intl::fillFormat("no places", {"a"}), "no places");
}

TEST(MultilingualRules, NearbyDeviceLanguagesAreCheckedForTypeAndCount) {
    Array tooMany;
    // The loop runs up to and including the limit, so the list is one entry too long: the shortest
    // list that must be refused for its length.
    for (std::size_t i = 0; i <= intl::kMaximumProximityLanguages; ++i) tooMany.push_back("en-GB");
    struct Case {
        const char* what;
        Value received;
        std::optional<Strings> expected;
    };
    // No value means the list was refused, which differs from an accepted empty list. One entry
    // that is no text, or an empty text, refuses the whole list; the good entries beside it are
    // not kept.
    const std::vector<Case> cases{
        {"nothing", Value(), std::nullopt},
        {"a string", Value("en-GB"), std::nullopt},
        {"a dictionary", Value::dictionary({{"en", "GB"}}), std::nullopt},
        {"a number inside", Value::array({"en-GB", 4}), std::nullopt},
        {"an empty identifier", Value::array({"en-GB", ""}), std::nullopt},
        {"too many", Value(tooMany), std::nullopt},
        {"one language", Value::array({"de-DE"}), Strings{"de-DE"}},
        {"two languages", Value::array({"fr-FR", "en-GB"}), Strings{"fr-FR", "en-GB"}},
        {"an empty list", Value::array({}), Strings{}},
    };
    for (const auto& c : cases) EXPECT_EQ(intl::checkedProximityLanguages(c.received), c.expected) << c.what;
}

// The identifier doubles as the label, so a rule that looked at the wrong key would go unnoticed
// with these lists; the drop test below therefore gives one row a label of its own.
Array languages(const Strings& identifiers) {
    Array list;
    for (const auto& identifier : identifiers)
        list.push_back(Value::dictionary({{"languageIdentifier", identifier}, {"localizedLabel", identifier}}));
    return list;
}

Strings identifiersOf(const Array& list) {
    Strings out;
    for (const auto& entry : list) out.push_back(intl::languageIdentifierOf(entry));
    return out;
}

TEST(MultilingualListRules, RemoveNeedsTwoLanguagesASelectionAndNotTheFirstPreferredLanguage) {
    struct Case {
        Strings list;
        long selected;
        bool enabled;
    };
    // Row -1 means no selection, and row 2 lies past the end of a list of two. The protected
    // language is recognised by its identifier, not its position: with fr-FR first, row 0 may be
    // removed although en-GB is the preferred language.
    const std::vector<Case> cases{
        {{"en-GB"}, 0, false},
        {{"en-GB", "fr-FR"}, -1, false},
        {{"en-GB", "fr-FR"}, 0, false},  // the process's first preferred language
        {{"en-GB", "fr-FR"}, 1, true},
        {{"fr-FR", "en-GB"}, 0, true},
        {{"en-GB", "fr-FR"}, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intl::languageRemoveEnabled(languages(c.list), c.selected, "en-GB"), c.enabled)
            << c.list.size() << " languages, row " << c.selected;
}

TEST(MultilingualListRules, DropsMoveRowsByIndexAndNeverAboveTheFirst) {
    struct Case {
        long from;
        long drop;
        bool accepted;
        Strings result;
    };
    const Strings start{"a", "b", "c", "d"};
    // The drop index names the gap above a row, counted before the dragged row is taken out.
    // Moving row 1 to 4 therefore puts b at index 3 of the result, behind d. Index 4 is the gap
    // below the last row and still valid; 5 is out of range.
    const std::vector<Case> cases{
        {3, 1, true, {"a", "d", "b", "c"}},  // the last row to above row 1: second language
        {1, 4, true, {"a", "c", "d", "b"}},  // row 1 below the last row: last
        {2, 2, true, {"a", "b", "c", "d"}},  // dropped on itself
        {2, 0, false, start},                // nothing above the primary language
        {0, 2, false, start},                // the primary language does not move
        {5, 1, false, start},
        {1, 5, false, start},
    };
    for (const auto& c : cases) {
        // The rows are changed in place, so each case starts from a fresh list, and a refused move
        // must leave it untouched.
        Array rows = languages(start);
        EXPECT_EQ(intl::moveRow(rows, c.from, c.drop, true), c.accepted) << c.from << " to " << c.drop;
        EXPECT_EQ(identifiersOf(rows), c.result) << c.from << " to " << c.drop;
    }
    // Two rows with the same label: the dragged one moves, not the first of that label.
    Array same = languages({"a", "x", "b", "x"});
    // Rows 1 and 3 now share the label "x" but have different identifiers, so the result shows
    // which of the two was moved.
    same[3] = Value::dictionary({{"languageIdentifier", "y"}, {"localizedLabel", "x"}});
    ASSERT_TRUE(intl::moveRow(same, 3, 1, true));
    EXPECT_EQ(identifiersOf(same), (Strings{"a", "y", "x", "b"}));
    Array off = languages(start);
    // The same move from 3 to 1 is accepted above; only the last argument differs, and without it
    // no row moves.
    EXPECT_FALSE(intl::moveRow(off, 3, 1, false));
}

TEST(MultilingualListRules, DraggingNeedsThreeLanguagesAndTheRemoveRulesOfKeyboardsAndDictation) {
    // The first row is fixed, so two languages leave a single movable row and nothing to reorder.
    // Three is the smallest list where dragging has an effect.
    EXPECT_FALSE(intl::languageDraggingEnabled(2));
    EXPECT_TRUE(intl::languageDraggingEnabled(3));
    // The first row cannot be dragged even while dragging is enabled.
    EXPECT_FALSE(intl::canDragRow(0, true));
    EXPECT_TRUE(intl::canDragRow(1, true));

    struct Case {
        std::size_t count;
        long selected;
        bool capable;
        bool keyboard;
        bool dictation;
    };
    // Both rules need at least two entries and a selection inside the list, so row 3 of three
    // entries counts as none. The capable flag matters to keyboards alone: with it off, row 1 of
    // two is removable for dictation but not for keyboards.
    const std::vector<Case> cases{
        {0, -1, true, false, false}, {1, 0, true, false, false}, {2, -1, true, false, false},
        {2, 1, true, true, true},    {2, 1, false, false, true}, {3, 3, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intl::keyboardRemoveEnabled(c.count, c.selected, c.capable), c.keyboard) << c.count << c.selected;
        EXPECT_EQ(intl::dictationRemoveEnabled(c.count, c.selected), c.dictation) << c.count << c.selected;
    }
}

TEST(MultilingualListRules, TheChooserNeverOffersALanguageAlreadyShown) {
    const Array supported = languages({"en-US", "fr-FR", "de-DE"});
    // What remains keeps the order of the supported list.
    EXPECT_EQ(identifiersOf(intl::offeredLanguages(supported, languages({"fr-FR"}))), (Strings{"en-US", "de-DE"}));
    EXPECT_EQ(identifiersOf(intl::offeredLanguages(supported, {})), (Strings{"en-US", "fr-FR", "de-DE"}));
}

// The Add chooser's two groups, built from what the locale data answers:
// the region's languages that the system has (or whose base it has), the
// regional variants of the application's language and the system languages
// first; then every other renderable language in name order. Neither group
// holds a language of the table or its base language.
TEST(MultilingualListRules, TheAddChooserOffersTheSystemGroupThenTheOthers) {
    struct Case {
        const char* what;
        intl::AddLanguageFacts facts;
        Strings system;
        Strings other;
    };
    const Strings renderable{"cy", "de", "de-CH", "en", "en-AU", "en-GB", "fr", "fr-CA", "fr-CH", "it-CH", "zh-Hant-TW"};
    // The braces fill the facts by position: the languages in the table, the region, the region's
    // languages, the system's languages, the application's language and the renderable ones.
    const Case cases[] = {
        {"English in Britain: Welsh is no system language, so it waits among the others",
         {{"en-GB"}, "GB", {"en-GB", "cy-GB"}, {"en", "fr"}, "en", renderable},
         {"en-AU", "fr"},
         {"cy", "de", "de-CH", "fr-CA", "fr-CH", "it-CH", "zh-Hant-TW"}},
        {"French in Switzerland: the region's languages lead, then the application's variants",
         {{"fr-CH"}, "CH", {"de-CH", "fr-CH", "it-CH", "rm-CH"}, {"de", "en", "fr"}, "en", renderable},
         {"de-CH", "en-AU", "en-GB", "de", "en"},
         {"cy", "fr-CA", "it-CH", "zh-Hant-TW"}},
        {"no region and identifiers in another spelling: normalised, no region group",
         {{"de_DE"}, "", {"de-DE"}, {"en_GB", "de"}, "en_GB", {"de", "en", "en-AU", "en-GB", "EN-us"}},
         {"en-AU", "en-GB", "en-US"},
         {"en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the Swiss case de-CH joins the system group through its base de, while it-CH waits
        // among the others because the system has neither it-CH nor it. The language rm-CH is not
        // renderable and appears in neither group, and fr is left out as the base of the fr-CH
        // shown.
        const auto groups = intl::addLanguageGroups(c.facts);
        EXPECT_EQ(groups.system, c.system);
        EXPECT_EQ(groups.other, c.other);
        // This checks the exclusion rule apart from the expected lists. The shown language is
        // normalised before the search, because the groups hold de-DE where the table may hold
        // de_DE.
        for (const auto& shown : c.facts.shown) {
            const std::string base = platform::locale::LanguageInfo::baseLanguage(shown);
            for (const auto* group : {&groups.system, &groups.other}) {
                EXPECT_EQ(std::count(group->begin(), group->end(), base), 0) << base;
                EXPECT_EQ(std::count(group->begin(), group->end(), platform::locale::LanguageInfo::languageTag(shown)), 0);
            }
        }
    }
}

TEST(MultilingualListRules, RegionalVariantsFilteringAndNormalising) {
    const Strings renderable{"en", "en-AU", "zh-CN", "zh-Hant-TW", "fr-CA", "en-GB"};
    // The language itself is not one of its variants, so "en" is left out of its own result.
    EXPECT_EQ(intl::regionalVariantLanguages("en", renderable), (Strings{"en-AU", "en-GB"}));
    EXPECT_EQ(intl::regionalVariantLanguages("zh", renderable), (Strings{"zh-CN"})) << "zh-Hant-TW is of zh-Hant";
    EXPECT_EQ(intl::regionalVariantLanguages("zh-Hant", renderable), (Strings{"zh-Hant-TW"}));
    // The variants follow the order of the system languages, so fr-CA comes first. The English
    // ones appear once, although both en-US and en are given.
    EXPECT_EQ(intl::regionalVariantLanguagesForSystemLanguages({"fr", "en-US", "en"}, renderable),
              (Strings{"fr-CA", "en-AU", "en-GB"}));
    // The language de-CH passes through its base de, and its second occurrence is dropped; fr-CH
    // matches exactly, and rm-CH has no match at all.
    EXPECT_EQ(intl::filterLanguagesForRegion({"de-CH", "rm-CH", "fr-CH", "de-CH"}, {"de", "fr-CH"}),
              (Strings{"de-CH", "fr-CH"}));
    // The spelling is unified before duplicates are dropped, so en_GB and en-GB become one entry.
    // The empty identifier disappears.
    EXPECT_EQ(intl::normalizeLanguageIdentifierList({"en_GB", "en-GB", "", "pt_BR"}), (Strings{"en-GB", "pt-BR"}));
}

}  // namespace
