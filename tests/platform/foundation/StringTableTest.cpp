/*
 * Runs string lookups against property list tables written into a temporary directory, which the
 * fixture installs as the resource root. A lookup walks the requested languages, then English, and
 * falls back to the caller's default or the key. The root, the preferred languages and the cache
 * are static state shared by all StringTable objects, so the fixture sets up what it needs before
 * each test and resets it afterwards. Rewriting a file behind the cache shows whether a text came
 * from memory or from disk. The placeholder filling used with such texts is tested at the end.
 */
#include "platform/foundation/StringTable.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeTable("en", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Continue"},
                                                           {"BACK_BUTTON", "Back"},
                                                           {"ONLY_ENGLISH", "English only"},
                                                           {"NOT_TEXT", 5}}));
        writeTable("de", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Fortfahren"}}));
        writeTable("pt", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Continuar"}}));
        writeTable("pt-BR", "Localizable", Value::dictionary({{"BACK_BUTTON", "Voltar"}}));
        writeTable("fr", "Menus", Value::dictionary({{"SLEEP_MENU_ITEM", "Suspendre"}}));
        // The document breaks off inside the dictionary, so it cannot be parsed. The lookup
        // through "xx" and then "de" uses it to show that an unreadable table does not end the
        // search.
        dir_.write("/strings/xx/Localizable.plist", "<plist><dict><key>CONTINUE_BUTTON</key>");
        StringTable::setResourceRoot(dir_.path());
        // Tables cached by an earlier test in the same process would otherwise be able to answer
        // in place of the files just written.
        StringTable::clearCache();
    }
    // These settings outlive the fixture object, while its directory belongs to one test.
    // Resetting them keeps later tests from looking in a directory of a finished test or
    // inheriting its languages.
    void TearDown() override {
        StringTable::setResourceRoot({});
        StringTable::setPreferredLanguages({});
        StringTable::clearCache();
    }
    // Replaces the file if it already exists but leaves the cache alone, which the caching tests
    // depend on.
    void writeTable(const std::string& language, const std::string& table, const Value& contents) {
        dir_.write("/strings/" + language + "/" + table + ".plist", plist::serialize(contents));
    }

    testing_support::TempRoot dir_;
};

TEST_F(StringTableTest, LooksUpThroughTheLanguagesThenEnglish) {
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* text;
    };
    // For example, "pt-BR" has a table holding only BACK_BUTTON, so CONTINUE_BUTTON moves on to
    // "pt" and gives "Continuar". The search goes on per key, not just per missing file, and an
    // underscore in a language name works like a hyphen.
    const Case cases[] = {
        {{"de"}, "CONTINUE_BUTTON", "Fortfahren"},
        {{"de"}, "BACK_BUTTON", "Back"},                 // missing in German: English
        {{"de-AT"}, "CONTINUE_BUTTON", "Fortfahren"},    // region dropped
        {{"pt_BR"}, "BACK_BUTTON", "Voltar"},            // the region's own table first
        {{"pt-BR"}, "CONTINUE_BUTTON", "Continuar"},     // then the language's
        {{"ja", "de"}, "CONTINUE_BUTTON", "Fortfahren"}, // a language without tables is passed over
        {{"xx", "de"}, "CONTINUE_BUTTON", "Fortfahren"}, // so is a broken table
        {{}, "CONTINUE_BUTTON", "Continue"},
        {{"en"}, "ONLY_ENGLISH", "English only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(StringTable("Localizable", c.languages).localizedString(c.key), c.text);
    }
}

TEST_F(StringTableTest, AMissingKeyAnswersTheDefaultOrTheKey) {
    const StringTable table("Localizable", {"de"});
    // Without a default the key itself is the answer, so a missing text still shows something
    // traceable. A default is used only after the whole search fails, as the CONTINUE_BUTTON line
    // below shows.
    EXPECT_EQ(table.localizedString("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(table.localizedString("NO_SUCH_KEY", ""), "");
    EXPECT_EQ(table.localizedString("NO_SUCH_KEY", "Fallback"), "Fallback");
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON", "Fallback"), "Fortfahren");
    // Unlike localizedString, find reports the miss itself instead of substituting a text.
    EXPECT_FALSE(table.find("NO_SUCH_KEY"));
    // A value that is not text counts as missing.
    EXPECT_EQ(table.localizedString("NOT_TEXT"), "NOT_TEXT");
    EXPECT_EQ(StringTable("NoSuchTable", {"de"}).localizedString("CONTINUE_BUTTON"), "CONTINUE_BUTTON");
    // Menus exists only in French, so this succeeds only by dropping the region from "fr-CA".
    EXPECT_EQ(StringTable("Menus", {"fr-CA"}).localizedString("SLEEP_MENU_ITEM"), "Suspendre");
}

TEST_F(StringTableTest, FollowsThePreferredLanguagesOfTheProcess) {
    const StringTable table;  // the main table, in the process's languages
    EXPECT_EQ(table.name(), "Localizable");
    // The table was built before this call and still follows it: with no languages of its own, it
    // works out the search order when asked, not at construction.
    StringTable::setPreferredLanguages({"de-CH"});
    EXPECT_EQ(table.searchOrder(), (std::vector<std::string>{"de-CH", "de", "en"}));
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Fortfahren");
    StringTable::setPreferredLanguages({"pt-BR", "en", "de"});
    // English is added at the end only when the list lacks it. Here it is already listed, so it
    // keeps its place ahead of "de" and is not repeated.
    EXPECT_EQ(table.searchOrder(), (std::vector<std::string>{"pt-BR", "pt", "en", "de"}));
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Continuar");
}

TEST_F(StringTableTest, ReadsEachTableOnceUntilTheCacheIsCleared) {
    const StringTable table("Localizable", {"de"});
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Fortfahren");
    // The file changes on disk, but the next lookup must still give the cached text. After
    // clearCache the same object returns the new one, so it holds no stale copy of its own.
    writeTable("de", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Weiter"}}));
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Fortfahren");
    StringTable::clearCache();
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Weiter");
}

TEST_F(StringTableTest, APreloadReadsEveryLanguageOfTheSearchOrderOnce) {
    // Read on another thread, as a program warms its main table.
    std::thread([] { StringTable("Localizable", {"pt-BR"}).preload(); }).join();
    // The preload has finished by now, since its thread was joined. Every file is then changed, so
    // an old text below can only come from the cache and a new one only from disk. The preloading
    // object is already gone, which shows that the cache is shared between objects and threads.
    writeTable("pt-BR", "Localizable", Value::dictionary({{"BACK_BUTTON", "Retornar"}}));
    writeTable("pt", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Prosseguir"}}));
    writeTable("en", "Localizable", Value::dictionary({{"ONLY_ENGLISH", "Changed"}}));
    writeTable("de", "Localizable", Value::dictionary({{"CONTINUE_BUTTON", "Weiter"}}));
    const StringTable table("Localizable", {"pt-BR"});
    EXPECT_EQ(table.localizedString("BACK_BUTTON"), "Voltar");
    EXPECT_EQ(table.localizedString("CONTINUE_BUTTON"), "Continuar");
    EXPECT_EQ(table.localizedString("ONLY_ENGLISH"), "English only");
    // A language outside the search order was not read ahead.
    EXPECT_EQ(StringTable("Localizable", {"de"}).localizedString("CONTINUE_BUTTON"), "Weiter");
}

TEST_F(StringTableTest, LookupsFromManyThreadsAgree) {
    std::vector<std::thread> threads;
    // Threads only count mismatches here; the single check runs on the main thread after all of
    // them are joined, which also keeps the captured reference valid.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            const StringTable table("Localizable", {t % 2 ? "de" : "pt-BR"});
            for (int i = 0; i < 200; ++i) {
                if (table.localizedString("CONTINUE_BUTTON") != (t % 2 ? "Fortfahren" : "Continuar")) ++wrong;
                // Each thread clears the shared cache at rounds 0, 50, 100 and 150, so lookups in
                // the other threads run while tables are being dropped and read again.
                if (i % 50 == 0) StringTable::clearCache();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Uses no fixture, so the root is the default one. The environment variable is checked first
// because the expected path holds only without that override.
TEST(StringTableRoot, DefaultsToTheResourcesOfTheSourceTree) {
    if (std::getenv("ARVENEL_RESOURCES")) GTEST_SKIP() << "ARVENEL_RESOURCES is set";
    EXPECT_EQ(StringTable::resourceRoot(), std::filesystem::path(ARVENEL_SOURCE_DIR "/resources"));
}

TEST(FillPlaceholders, FillsEachPlaceholderOnceInOrder) {
    struct Case {
        const char* format;
        std::vector<std::string_view> arguments;
        const char* expected;
    } cases[] = {
        {"%@ of %@", {"3", "10"}, "3 of 10"},
        {"%@ and %@", {"one"}, "one and %@"},            // fewer arguments: the rest stay
        {"only %@", {"a", "b"}, "only a"},               // more arguments: the extra ones are dropped
        {"%@ then %@", {"100%@", "x"}, "100%@ then x"},  // an argument is never searched again
        {"no placeholder", {"a"}, "no placeholder"},
        {"%@", {""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.format, c.arguments), c.expected) << c.format;
}

}  // namespace
}  // namespace platform
