// The source list is read when first asked, not when the catalogue is made,
// and a read prepared on another thread hands the first caller the whole list.

#include "platform/inputsources/InputSourceCatalogue.h"
#include "platform/inputsources/InputSourceService.h"

#include "platform/foundation/StringTable.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::inputsources::InputSource;
using platform::inputsources::InputSourceCatalogue;
using platform::inputsources::InputSourceService;
using platform::inputsources::InputSourceType;
using Strings = std::vector<std::string>;

// Three layouts naming French three times, a variant that inherits its
// layout's languages and one that names its own, and a Cyrillic layout.
constexpr const char* kDatabase = R"(<?xml version="1.0"?>
<xkbConfigRegistry><layoutList>
  <layout><configItem><name>fr</name><description>French</description>
      <languageList><iso639Id>fra</iso639Id></languageList></configItem>
    <variantList>
      <variant><configItem><name>bepo</name><description>French (BEPO)</description></configItem></variant>
      <variant><configItem><name>oc</name><description>Occitan</description>
          <languageList><iso639Id>oci</iso639Id><iso639Id>fra</iso639Id></languageList></configItem></variant>
    </variantList></layout>
  <layout><configItem><name>ru</name><description>Russian</description>
      <languageList><iso639Id>rus</iso639Id></languageList></configItem></layout>
  <layout><configItem><name>ca</name><description>French (Canada)</description>
      <languageList><iso639Id>fra</iso639Id><iso639Id>eng</iso639Id></languageList></configItem></layout>
</layoutList></xkbConfigRegistry>)";

// The mode lists no languages, so the "ja" expected for it has to come from the method that
// contains it. The palette names its language under another key, HandwritingLanguages, which must
// end up in the same languages field.
constexpr const char* kInputMethods = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>InputMethods</key><array>
    <dict><key>Identifier</key><string>im.kana</string><key>Name</key><string>Kana</string>
      <key>Bundle</key><string>im.kana</string><key>Languages</key><array><string>ja</string></array>
      <key>Modes</key><array>
        <dict><key>Identifier</key><string>im.kana.hiragana</string><key>Name</key><string>Hiragana</string>
          <key>PrimaryInScript</key><true/></dict>
      </array></dict>
  </array>
  <key>CharacterPalettes</key><array>
    <dict><key>Identifier</key><string>im.pad</string><key>Name</key><string>Pad</string>
      <key>HandwritingLanguages</key><array><string>zh-Hans</string></array></dict>
  </array>
</dict></plist>)";

// One row of the list the catalogue should build. The layout number is counted from 1 over layouts
// and variants together; sources that are not keyboard layouts have none.
struct Expected {
    std::string identifier;
    InputSourceType type;
    Strings languages;
    std::optional<int> layoutNumber;
    bool asciiCapable;
};

// Compares the whole list in order, then rewrites a file to show that the list is not read again.
TEST(InputSourceCatalogue, ReadsItsFilesAtTheFirstQuestionAndKeepsTheirOrder) {
    testing_support::TempRoot root;
    const auto database = root / "/xkb/evdev.xml";
    const auto methods = root / "/resources/intl/InputMethods.plist";
    InputSourceCatalogue catalogue(database, methods);
    // Made before its files exist: a catalogue that read when made would stay empty.
    root.write("/xkb/evdev.xml", kDatabase);
    root.write("/resources/intl/InputMethods.plist", kInputMethods);

    // Layouts come first, each followed by its variants, then the methods with their modes, then
    // the palettes. Three-letter codes become two-letter ones, so "oci" and "fra" give {"oc",
    // "fr"}. The numbers run on through the variants: fr is 1, bepo 2, oc 3, which makes ru 4 and
    // ca 5.
    const std::vector<Expected> expected = {
        {"xkb:fr", InputSourceType::KeyboardLayout, {"fr"}, 1, true},
        {"xkb:fr:bepo", InputSourceType::KeyboardLayout, {"fr"}, 2, true},
        {"xkb:fr:oc", InputSourceType::KeyboardLayout, {"oc", "fr"}, 3, true},
        {"xkb:ru", InputSourceType::KeyboardLayout, {"ru"}, 4, false},
        {"xkb:ca", InputSourceType::KeyboardLayout, {"fr", "en"}, 5, true},
        {"im.kana", InputSourceType::InputMethodWithModes, {"ja"}, std::nullopt, false},
        {"im.kana.hiragana", InputSourceType::InputMode, {"ja"}, std::nullopt, false},
        {"im.pad", InputSourceType::CharacterPalette, {"zh-Hans"}, std::nullopt, false},
    };
    const auto& sources = catalogue.sources();
    // Stops the test on a mismatch, because the loop uses the indexes of the expected list on both
    // lists.
    ASSERT_EQ(sources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adds the identifier to a failure message, which would otherwise not say which row went
        // wrong.
        SCOPED_TRACE(expected[i].identifier);
        EXPECT_EQ(sources[i].identifier, expected[i].identifier);
        EXPECT_EQ(sources[i].type, expected[i].type);
        EXPECT_EQ(sources[i].languages, expected[i].languages);
        EXPECT_EQ(sources[i].layoutNumber, expected[i].layoutNumber);
        EXPECT_EQ(sources[i].asciiCapable, expected[i].asciiCapable);
    }
    // Indexes 5, 6 and 7 are im.kana, its hiragana mode and im.pad in the expected order above.
    // The pad is invisible although its plist entry has no key that says so.
    EXPECT_EQ(sources[5].modes, Strings{"im.kana.hiragana"});
    EXPECT_TRUE(sources[6].primaryInScript);
    EXPECT_TRUE(sources[7].invisible);

    // Read once: the files changing afterwards change nothing.
    root.write("/xkb/evdev.xml", "<xkbConfigRegistry/>");
    // The same address means no second list was built, and the size below shows that the first was
    // not refilled in place. References handed out earlier therefore stay good.
    EXPECT_EQ(&catalogue.sources(), &sources);
    EXPECT_EQ(catalogue.sources().size(), expected.size());
}

TEST(InputSourceCatalogue, APreparedListReachesEveryFirstCallerWhole) {
    // The machine's own database and our resource, as a launch reads them.
    const auto methods = platform::StringTable::resourceRoot() / "intl" / "InputMethods.plist";
    // Read on this thread without any preparation, to give a list that the prepared one can be
    // compared with.
    InputSourceCatalogue reference(InputSourceService::kDefaultLayoutsDatabase, methods);
    const auto& whole = reference.sources();
    // The test needs a layouts database installed on the machine. A list this long also gives a
    // caller that did not wait for the background read a real chance to see only part of it.
    ASSERT_GT(whole.size(), 100u);

    // Shared, so each asking thread holds its own reference to the catalogue while it runs.
    auto prepared = std::make_shared<InputSourceCatalogue>(InputSourceService::kDefaultLayoutsDatabase, methods);
    prepared->prepareInBackground();
    // Several first questions race the background read; each gets the one whole list.
    std::vector<const std::vector<InputSource>*> seen(4, nullptr);
    std::vector<std::thread> askers;
    // The vector has its full size before the threads start and does not grow, so the references
    // to its slots stay valid. Each thread writes one slot of its own, which is why no lock is
    // needed.
    for (auto& slot : seen) askers.emplace_back([&slot, prepared] { slot = &prepared->sources(); });
    // This thread asks too, without waiting for the others, so five first questions compete with
    // the background read.
    const auto& onThisThread = prepared->sources();
    // The slots may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& asker : askers) asker.join();
    // Compares addresses, not contents: every caller must have been given the same list object.
    for (const auto* list : seen) EXPECT_EQ(list, &onThisThread);

    ASSERT_EQ(onThisThread.size(), whole.size());
    // Sharing one list does not prove that it is complete, so its entries are checked against the
    // one read without preparation.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(onThisThread[i].identifier, whole[i].identifier);
        EXPECT_EQ(onThisThread[i].languages, whole[i].languages) << whole[i].identifier;
    }
}

// The two files arrive at different times on purpose. The plist exists before the service is made
// and the layouts database only afterwards, so the layouts can be found only by a read that waits
// for the first question.
TEST(InputSourceCatalogue, TheServiceAnswersFromTheListItReadsWhenFirstAsked) {
    testing_support::TempRoot root;
    // The resource root is shared by the whole process, so the old one is kept and put back for
    // the other tests.
    const auto previous = platform::StringTable::resourceRoot();
    root.write("/resources/intl/InputMethods.plist", kInputMethods);
    platform::StringTable::setResourceRoot(root / "/resources");
    InputSourceService service(root / "/xkb/evdev.xml");
    // Put back before the first question is asked. The service must have taken the path when it
    // was made, or it would now look under the wrong root.
    platform::StringTable::setResourceRoot(previous);
    root.write("/xkb/evdev.xml", kDatabase);

    // The resource root in force when the service was made still holds.
    ASSERT_TRUE(service.sourceWithIdentifier("im.kana"));
    const auto forCanada = service.sourcesForKeyboardsOfLocale("fr_CA");
    ASSERT_FALSE(forCanada.empty());
    // Four layouts in the file list French, and ca is the last of them. It comes first here
    // because the locale's country matches it.
    EXPECT_EQ(forCanada.front().identifier, "xkb:ca");
    // The one Russian source is not ASCII capable, so there is nothing to offer and the answer is
    // empty.
    EXPECT_EQ(service.defaultAsciiSourceForLanguage("ru"), std::nullopt);
}

}  // namespace
