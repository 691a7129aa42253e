// The inflection service: presets by language from our table, the global
// inflection kept in the user's preferences, and records read back checked.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/InflectionService.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::Value;
using platform::locale::GrammaticalInflection;
using platform::locale::InflectionService;

// Gives each test its own resource folder and fresh preference state. Both StringTable and
// Preferences hold state for the whole process, so the destructor puts back the resource root,
// empties the preferred languages and resets the preferences; otherwise later tests would see this
// fixture's values.
class InflectionServiceTest : public ::testing::Test {
protected:
    // The old resource root is read here, before the body replaces it.
    InflectionServiceTest() : previous_(platform::StringTable::resourceRoot()) {
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
        auto preset = [](Value id, Value gender) {
            return Value::dictionary({{"Identifier", id}, {"Gender", gender}, {"Description", "text"}});
        };
        // Under "xx" only the first entry is good. The others each break one rule: a gender of 7,
        // an identifier with a path in it, an empty identifier, and a number in place of a
        // dictionary.
        const Value table = Value::dictionary({
            {"pt", Value::array({preset("feminine", 2), preset("masculine", 1)})},
            {"xx", Value::array({preset("ok", 3), preset("bad", 7), preset("../x", 1), preset("", 0), Value(3)})},
        });
        std::filesystem::create_directories(root.path() / "resources" / "inflection");
        std::ofstream(root.path() / "resources" / "inflection" / "presets.plist") << platform::plist::serialize(table);
        platform::StringTable::setResourceRoot(root.path() / "resources");
    }
    ~InflectionServiceTest() override {
        platform::StringTable::setResourceRoot(previous_);
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }
    testing_support::TempRoot root;
    std::filesystem::path previous_;
    InflectionService service;
};

TEST_F(InflectionServiceTest, PresetsComeByLanguageOrItsBaseAndBadEntriesAreLeftOut) {
    EXPECT_EQ(service.presetInflections("pt").size(), 2u);
    // The table has no "pt-BR" key, so the two presets come from its base "pt".
    EXPECT_EQ(service.presetInflections("pt-BR").size(), 2u);
    EXPECT_EQ(service.presetInflections("en").size(), 0u);
    const auto mixed = service.presetInflections("xx");
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].identifier, "ok");
    // The first preferred language decides: "pt-PT" has presets through "pt", while "en" has none,
    // even with "pt" after it.
    for (const auto& [languages, mayChoose] :
         std::vector<std::pair<std::vector<std::string>, bool>>{{{"pt-PT", "en"}, true}, {{"en", "pt"}, false}}) {
        platform::StringTable::setPreferredLanguages(languages);
        EXPECT_EQ(service.userMayChooseInflection(), mayChoose);
    }
}

TEST_F(InflectionServiceTest, TheGlobalInflectionIsKeptAndTheIdentityRemovesIt) {
    EXPECT_TRUE(service.globalUserInflection().isIdentity());
    const GrammaticalInflection masculine{"masculine", GrammaticalInflection::Masculine, ""};
    ASSERT_TRUE(service.setGlobalUserInflection(masculine));
    // The reset between write and read keeps the answer from resting on state held in the process.
    // The home must be set again after it.
    platform::Preferences::resetProcessState();
    platform::Preferences::setCurrentUserHome("/home/tester");
    EXPECT_EQ(service.globalUserInflection(), masculine);
    ASSERT_TRUE(service.setGlobalUserInflection(GrammaticalInflection::identity()));
    EXPECT_TRUE(service.globalUserInflection().isIdentity());
    // The key itself must be gone; a stored identity record would also read as the identity, so
    // the check above is not enough.
    EXPECT_FALSE(platform::Preferences(InflectionService::kPreferenceDomain).value(InflectionService::kGlobalInflectionKey));
}

TEST_F(InflectionServiceTest, AStoredRecordOfTheWrongShapeReadsAsTheIdentity) {
    platform::Preferences preferences(InflectionService::kPreferenceDomain);
    // The three shapes are a bare string, a dictionary with only an out-of-range gender, and an
    // identifier that is a number.
    for (const Value& stored : {Value("masculine"), Value::dictionary({{"Gender", 12}}),
                                Value::dictionary({{"Identifier", Value(3)}})}) {
        preferences.set(InflectionService::kGlobalInflectionKey, stored);
        EXPECT_TRUE(service.globalUserInflection().isIdentity()) << stored.description();
    }
}

}  // namespace
