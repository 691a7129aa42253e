// The create-account pane's decisions: the account name made from typed
// text, the hint that gives the password away, and the order of the checks
// (which message the person sees, which field gets the focus).

#include "accounts/CreateUserAccountLogic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Field = CreateUserAccountField;

// Only some characters survive and the rest are dropped, not transliterated: "Zoë Émile" loses ë,
// the space and É, which leaves "zomile". Dots are dropped at the front but kept inside, as
// "...Dots First" and "x-y.z" show, and leading digits go too, while a leading underscore stays.
// The 40-letter row is cut to 32. Text with nothing usable gives an empty string, which callers
// have to treat as no name.
TEST(CreateUserAccountLogic, AccountNamesAreMadeFromTypedText) {
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"Ada Lovelace", "adalovelace"},
        {"...Dots First", "dotsfirst"},
        {"  spaced  out ", "spacedout"},
        {"Zoë Émile", "zomile"},
        {"123abc", "abc"},
        {"_under", "_under"},
        {"a/b\\c;d", "abcd"},
        {"x-y.z", "x-y.z"},
        {"", ""},
        {"   ", ""},
        {"..", ""},
        {"日本語", ""},
        {"AbcdefghijAbcdefghijAbcdefghijAbcdefghij", "abcdefghijabcdefghijabcdefghijab"},
    };
    for (const auto& c : cases) EXPECT_EQ(CreateUserAccountLogic::sanitizedShortName(c.typed), c.expected) << c.typed;
}

// The typed name counts only if something in it is usable: "..." is treated like an empty field,
// so the full name is used, while "ada" wins over "adalovelace". When neither gives a usable
// character the result is empty.
TEST(CreateUserAccountLogic, ATypedAccountNameIsNeverReplaced) {
    EXPECT_EQ(CreateUserAccountLogic::derivedShortName("Ada Lovelace", ""), "adalovelace");
    EXPECT_EQ(CreateUserAccountLogic::derivedShortName("Ada Lovelace", "..."), "adalovelace");
    EXPECT_EQ(CreateUserAccountLogic::derivedShortName("Ada Lovelace", "ada"), "ada");
    EXPECT_EQ(CreateUserAccountLogic::derivedShortName("   ", ""), "");
}

// The match ignores case and has three forms: the hint starts with the password, ends with it, or
// holds it as a separate word. "a secretive one" passes because "secret" is just part of a longer
// word there. An empty password needs its own answer, since every string starts with the empty one
// and "anything" would otherwise be reported.
TEST(CreateUserAccountLogic, AHintMayNotGiveThePasswordAway) {
    struct Case {
        const char* hint;
        const char* password;
        bool reveals;
    } cases[] = {
        {"secret", "secret", true},
        {"SECRET!", "secret", true},      // starts with it, any case
        {"my secret", "Secret", true},    // ends with it
        {"the secret word", "secret", true},
        {"thesecretword", "secret", false},  // inside a word only
        {"a secretive one", "secret", false},
        {"blue", "secret", false},
        {"", "secret", false},
        {"anything", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateUserAccountLogic::hintRevealsPassword(c.hint, c.password), c.reveals) << c.hint;
}

// One row for validate(): the person's input first, then the minimum that goes into the checks,
// then the expected result.
struct ValidationCase {
    const char* name;
    const char* fullName;
    // Left empty, the name is derived from fullName, so a row can fail on the short name without
    // one being typed.
    const char* shortName;
    const char* password;
    const char* verify;
    const char* hint;
    // 0 sets no length rule, yet an empty password still fails with the generic message.
    unsigned minimumLength;
    const char* title;    // empty: passes
    const char* message;
    Field focus;
    // True in the mismatch rows alone: every other failure leaves both passwords in place.
    bool clearsPasswords;
};

// Both name checks look in this one set, and the lookup is case-sensitive. "GUEST" and "Guest" are
// not in it, so their conflicts have to come from validate() itself.
const std::set<std::string> kTaken{"Taken Person", "taken"};

// Builds the outside answers validate() asks for, so no real policy or user database is needed.
// The lambdas capture nothing and read only namespace-level data, so the returned object stays
// usable after this function ends.
CreateUserAccountChecks checksWith(unsigned minimumLength) {
    CreateUserAccountChecks checks;
    checks.minimumPasswordLength = minimumLength;
    checks.passwordContent = [](const platform::Secret& password, std::string_view) -> std::optional<platform::Error> {
        // One password stands for a content failure; an empty optional means the content is
        // accepted.
        if (password.reveal() == "refused") return platform::Error("content", 1);
        return std::nullopt;
    };
    // The set is keyed by std::string without a transparent comparator, so the view has to be
    // copied before the lookup.
    checks.fullNameTaken = [](std::string_view name) { return kTaken.count(std::string(name)) > 0; };
    checks.shortNameTaken = [](std::string_view name) { return kTaken.count(std::string(name)) > 0; };
    return checks;
}

// A later failure overwrites an earlier one. With "pw", a minimum of 4 and the hint "pw", both
// length and hint fail and the hint's message is left standing; an empty password with "Taken
// Person" ends on the name conflict. Two rows limit this. A mismatch keeps the hint from being
// compared at all, and a blank full name keeps the focus on FullName although the account name
// derived from it is empty too. A typed "a/b" is refused, not quietly turned into "ab".
TEST(CreateUserAccountLogic, ChecksGiveTheMessageAndFocusOfTheLastFailure) {
    const ValidationCase cases[] = {
        {"all good", "Ada Lovelace", "ada", "pw1234", "pw1234", "hint", 4, "", "", Field::None, false},
        {"derived name", "Ada Lovelace", "", "pw", "pw", "", 0, "", "", Field::None, false},
        {"too short", "Ada", "ada", "pw", "pw", "", 4, "CREATE_USER_ACCOUNT_PASSWORD_LENGTH_TITLE",
         "CREATE_USER_ACCOUNT_PASSWORD_LENGTH_MESSAGE", Field::Password, false},
        {"no policy, empty", "Ada", "ada", "", "", "", 0, "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE",
         "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE", Field::Password, false},
        {"mismatch", "Ada", "ada", "pw1", "pw2", "", 0, "CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_TITLE",
         "CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_MESSAGE", Field::Password, true},
        {"content", "Ada", "ada", "refused", "refused", "", 0, "CREATE_USER_ACCOUNT_PASSWORD_CONTENT_INVALID_TITLE",
         "CREATE_USER_ACCOUNT_PASSWORD_CONTENT_INVALID_MESSAGE", Field::Password, false},
        {"hint equals", "Ada", "ada", "pw", "pw", "PW", 0, "CREATE_USER_ACCOUNT_HINT_CONTAINS_TITLE",
         "CREATE_USER_ACCOUNT_HINT_MATCHES_MESSAGE", Field::Hint, false},
        {"length and hint: hint wins", "Ada", "ada", "pw", "pw", "pw", 4, "CREATE_USER_ACCOUNT_HINT_CONTAINS_TITLE",
         "CREATE_USER_ACCOUNT_HINT_MATCHES_MESSAGE", Field::Hint, false},
        {"mismatch skips hint", "Ada", "ada", "pw", "px", "pw", 0, "CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_TITLE",
         "CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_MESSAGE", Field::Password, true},
        {"spaces only full name", "   ", "", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE",
         "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE", Field::FullName, false},
        {"underivable short name", "日本語", "", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE",
         "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE", Field::ShortName, false},
        {"taken full name", "Taken Person", "fresh", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE",
         "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE", Field::FullName, false},
        {"guest full name", "GUEST", "fresh", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE",
         "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE", Field::FullName, false},
        {"taken short name", "Fresh Person", "taken", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE",
         "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE", Field::ShortName, false},
        {"guest short name", "Fresh Person", "Guest", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE",
         "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE", Field::ShortName, false},
        {"invalid short name", "Fresh Person", "a/b", "pw", "pw", "", 0, "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE",
         "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE", Field::ShortName, false},
        {"password then name: name wins", "Taken Person", "fresh", "", "", "", 0,
         "CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE", "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE", Field::FullName,
         false},
    };
    // EXPECT is used throughout, so one wrong row reports each of its differences and the rows
    // after it still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are positional and mostly text, so a swapped pair would still compile and
        // test something else.
        const CreateUserAccountInput input{c.fullName, c.shortName, platform::Secret(c.password),
                                           platform::Secret(c.verify), c.hint};
        const auto v = CreateUserAccountLogic::validate(input, checksWith(c.minimumLength));
        // An empty title doubles as the sign of a pass, so "all good" expects passed to be true
        // and a row with a title expects false.
        EXPECT_EQ(v.passed, std::string(c.title).empty());
        EXPECT_EQ(v.titleKey, c.title);
        EXPECT_EQ(v.messageKey, c.message);
        EXPECT_EQ(v.focus, c.focus);
        EXPECT_EQ(v.clearPasswords, c.clearsPasswords);
    }
}

// Besides the keys, the result carries the number for the length text and the account name in use.
// "ab" has 2 characters against a minimum of 8, so 8 comes back, and the name derived from "Ada
// Lovelace" is returned even though validation failed.
TEST(CreateUserAccountLogic, TheLengthMessageCarriesTheMinimumAndTheDerivedNameComesBack) {
    const CreateUserAccountInput shortPassword{"Ada Lovelace", "", platform::Secret("ab"), platform::Secret("ab"), ""};
    const auto v = CreateUserAccountLogic::validate(shortPassword, checksWith(8));
    // ASSERT stops the test here, because reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(v.messageLength.has_value());
    EXPECT_EQ(*v.messageLength, 8u);
    EXPECT_EQ(v.shortName, "adalovelace");
    // The failure belongs to the password, so the account name must not be marked as wrong.
    EXPECT_FALSE(v.shortNameFail);

    // Characters count, not bytes: four accented letters are four.
    const CreateUserAccountInput accented{"Ada", "ada", platform::Secret("éééé"), platform::Secret("éééé"), ""};
    EXPECT_TRUE(CreateUserAccountLogic::validate(accented, checksWith(4)).passed);
}

// While the pane is up the machine's policy is relaxed to "no empty
// password", which reads back as a minimum of 1: an empty password must still
// get the generic message, never "at least 1 characters".
TEST(CreateUserAccountLogic, AnEmptyPasswordGetsTheGenericMessageWhateverThePolicy) {
    // length is set only where the length message is expected: "short" has 5 characters against 8.
    // The single "p" meets a minimum of 1 and passes, which an empty title expresses.
    struct Case {
        unsigned minimumLength;
        const char* password;
        const char* title;
        std::optional<unsigned> length;
    } cases[] = {
        {0, "", "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", std::nullopt},
        {1, "", "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", std::nullopt},
        {8, "", "CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", std::nullopt},
        {1, "p", "", std::nullopt},
        {8, "short", "CREATE_USER_ACCOUNT_PASSWORD_LENGTH_TITLE", 8u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimumLength) + " '" + c.password + "'");
        // The same password goes into both fields and the names are valid, so neither a mismatch
        // nor a name failure can hide the password's own message.
        const CreateUserAccountInput input{"Ada", "ada", platform::Secret(c.password), platform::Secret(c.password), ""};
        const auto v = CreateUserAccountLogic::validate(input, checksWith(c.minimumLength));
        EXPECT_EQ(v.titleKey, c.title);
        // Comparing the optionals checks absence as well: a number returned with the generic
        // message would fail here.
        EXPECT_EQ(v.messageLength, c.length);
        // A passing row has an empty title, whose first character is the terminator, so the focus
        // is checked for failures only.
        if (*c.title) {
            EXPECT_EQ(v.focus, Field::Password);
        }
    }
}

// Either a reachable internet or an earlier Wi-Fi join is enough to show the option. Management
// skipping the cloud pane, automatic advancing and managed migration each hide it regardless of
// the connection, which is why those rows are otherwise online or have joined Wi-Fi.
TEST(CreateUserAccountLogic, TheCloudResetOptionHidesOnlyWhereTheCloudAccountCannotHelp) {
    using Circumstances = CreateUserAccountLogic::CloudResetCircumstances;
    // Rows name just the flags they set and the others keep their defaults, so {} is the case with
    // no connection. C++ requires the named flags to follow their declaration order.
    struct Case {
        const char* name;
        Circumstances circumstances;
        bool hidden;
    } cases[] = {
        {"online", {.internetReachable = true}, false},
        {"offline now, joined Wi-Fi earlier", {.wasConnectedToWiFi = true}, false},
        {"offline, never on Wi-Fi", {}, true},
        {"management skips the cloud pane", {.managementSkipsCloudAccountPane = true, .internetReachable = true}, true},
        {"advancing on its own", {.internetReachable = true, .autoAdvance = true}, true},
        {"managed migration", {.internetReachable = true, .managedMigration = true}, true},
        {"managed migration, offline after Wi-Fi", {.wasConnectedToWiFi = true, .managedMigration = true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateUserAccountLogic::shouldHideCorvaneIDPasswordReset(c.circumstances), c.hidden) << c.name;
}

// Spaces around the text do not count as words: " Ada " gives "Ada", not an empty last word. A
// single name is therefore its own family name, and empty text gives empty.
TEST(CreateUserAccountLogic, TheFamilyNameIsTheLastWord) {
    EXPECT_EQ(CreateUserAccountLogic::familyName("Ada King Lovelace"), "Lovelace");
    EXPECT_EQ(CreateUserAccountLogic::familyName(" Ada "), "Ada");
    EXPECT_EQ(CreateUserAccountLogic::familyName(""), "");
}

}  // namespace
