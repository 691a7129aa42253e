// The agent's cloud back end without a bus: the account object and the
// family circle it hands out are those of an account the user is signed in
// with, built from the "Cloud" entry, and nothing for anyone else.

#include "support/TempRoot.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/services/useragent/CloudBackEnd.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;
using namespace platform::services::useragent;

namespace {

// A missing key and a value that is not a string both come back as nullopt, so comparing with an
// expected string fails the check instead of dereferencing a null pointer.
std::optional<std::string> textOf(const Value* value) {
    return value && value->stringValue() ? std::optional<std::string>(*value->stringValue()) : std::nullopt;
}

constexpr const char* kAda = "ada@cloud.example";
constexpr const char* kGrace = "grace@cloud.example";
constexpr const char* kPassword = "engine notes";

// Builds one record of the "Accounts" array. The verifier is made from kPassword, which is why
// signIn() below can use that one password for whichever account it is given. Pass only further
// keys in `more`: a standard map's merge() leaves keys that are already present as they are, so it
// would not replace the name, id or verifier.
Value account(const char* name, const char* id, Dictionary more = {}) {
    Dictionary record{{"AccountName", Value(name)},
                      {"AccountID", Value(id)},
                      {"PasswordVerifier", Value(*directory::PasswordVerifier::make(Secret(kPassword)))}};
    record.merge(more);
    return Value(std::move(record));
}

// The back end reads the entry through a callback, so a test can replace `entry` halfway through
// and the same `cloud` object answers from the new one at its next call.
class CloudBackEndAccountObjectTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(root / "/home/ada"); }

    // Signing in takes two calls: authenticate() trades the password for a token, and signIn()
    // then spends that token. A failed ASSERT here leaves only this helper, not the test that
    // called it, so the checks after the call still run.
    void signIn(const char* name) {
        CloudBackEnd::Authentication outcome = cloud.authenticate(name, Secret(kPassword), Secret(), Secret());
        ASSERT_TRUE(outcome.token) << name;
        Error error;
        ASSERT_TRUE(cloud.signIn(name, *outcome.token, Value(), &error)) << error.description();
    }
    // Follows the nested keys one level at a time and stops with nullptr at the first one missing,
    // which lets a test tell a broken path from a flag that is there and false.
    static const Value* paymentInfo(const Value& object) {
        const Value* level = &object;
        for (const char* key : {"properties", "AccountDelegate", "corvaneAccountInfo", "hasPaymentInfo"})
            if (!(level = level->find(key))) return nullptr;
        return level;
    }

    // Must stay ahead of `cloud`: members are initialised in the order of declaration, and the
    // initialiser of `cloud` builds its home path from `root`.
    testing_support::TempRoot root;
    // The two accounts complement each other: the first has names, a picture and payment
    // information but no "Managed", the second has "Managed" and none of the rest. Between them
    // the tests see both the present and the absent case of each field.
    Value entry = Value::dictionary(
        {{"Accounts", Value::array({account(kAda, "001234.ada",
                                            {{"FirstName", Value("Ada")},
                                             {"LastName", Value("Quill")},
                                             {"Picture", Value(Data{0x89, 0x50})},
                                             {"HasPaymentInfo", Value(true)}}),
                                    account(kGrace, "005678.grace", {{"Managed", Value(true)}})})}});
    // The lambda returns a copy of `entry` as it stands at the time of the call. It captures
    // `this`, so the back end must not be used after the fixture is gone.
    CloudBackEnd cloud{[this] { return entry; }, UserHomeFiles(root / "/home/ada", ::getuid())};
};

TEST_F(CloudBackEndAccountObjectTest, OnlyAnAccountSignedInWithHasAnObjectAndItIsBuiltFromTheEntry) {
    EXPECT_TRUE(cloud.signedInAccountObject(kAda).isNull()) << "nobody signed in yet";
    signIn(kAda);

    // The second spelling differs only in case. It must find the same account, and "username" must
    // still come back as the entry spells it, not as the caller did.
    for (const char* asked : {kAda, "ADA@Cloud.Example"}) {
        SCOPED_TRACE(asked);
        const Value object = cloud.signedInAccountObject(asked);
        ASSERT_TRUE(object.isDictionary());
        EXPECT_EQ(textOf(object.find("username")), std::optional<std::string>(kAda));
        EXPECT_EQ(textOf(object.find("firstName")), std::optional<std::string>("Ada"));
        EXPECT_EQ(textOf(object.find("lastName")), std::optional<std::string>("Quill"));
        // This account's record has no "Managed" key, yet the object carries the flag as false.
        // Texts behave differently: a name absent from the record is absent from the object too,
        // as the second account shows further down.
        EXPECT_EQ(object.find("isManaged")->boolValue(), std::optional<bool>(false));
        ASSERT_NE(paymentInfo(object), nullptr);
        EXPECT_EQ(paymentInfo(object)->boolValue(), std::optional<bool>(true));
        ASSERT_NE(object.find("picture"), nullptr);
        EXPECT_EQ(*object.find("picture"), Value(Data{0x89, 0x50}));
        // The object is not a plain copy of the record: the verifier and the account's id stay
        // inside the back end.
        EXPECT_EQ(object.find("PasswordVerifier"), nullptr);
        EXPECT_EQ(object.find("AccountID"), nullptr);
    }
    EXPECT_TRUE(cloud.signedInAccountObject(kGrace).isNull()) << "known to the cloud, but not signed in with";
    // An empty name matches nothing, and in particular does not fall back to the account that is
    // signed in.
    EXPECT_TRUE(cloud.signedInAccountObject("").isNull());

    signIn(kGrace);
    const Value grace = cloud.signedInAccountObject(kGrace);
    EXPECT_EQ(grace.find("isManaged")->boolValue(), std::optional<bool>(true));
    EXPECT_EQ(grace.find("picture"), nullptr) << "an account without a picture has none";
    EXPECT_EQ(paymentInfo(grace)->boolValue(), std::optional<bool>(false)) << "absent means NO";
    EXPECT_EQ(grace.find("firstName"), nullptr);

    Error error;
    ASSERT_TRUE(cloud.removeAccount(kAda, &error));
    EXPECT_TRUE(cloud.signedInAccountObject(kAda).isNull()) << "signed out";
    // The second account is still signed in at this point; only its record disappears. An object
    // therefore needs both the sign-in and a record in the current entry.
    entry = Value::dictionary({{"Accounts", Value::array({})}});
    EXPECT_TRUE(cloud.signedInAccountObject(kGrace).isNull()) << "stored, but the cloud no longer has it";
}

TEST_F(CloudBackEndAccountObjectTest, TheFamilyOfASignedInAccountKeepsWellFormedMembersOnly) {
    // Of these four candidates two survive: the complete one and the one whose "ParentalControls"
    // is text. The nameless record and the bare string are dropped, even though the string spells
    // a real account name.
    Value family = Value::array({
        Value::dictionary({{"AccountName", Value(kAda)}, {"ParentalControls", Value(true)}}),
        Value::dictionary({{"AccountName", Value("bo@cloud.example")}, {"AskToBuyEnabled", Value(true)},
                           {"ParentalControls", Value("yes")}}),
        Value::dictionary({{"ParentalControls", Value(true)}}),
        Value("grace@cloud.example"),
    });
    // Copies the first account's record whole, verifier included, so that signIn() still works
    // after the entry has been replaced by one with a family.
    Dictionary ada = *entry.find("Accounts")->arrayValue()->front().dictionaryValue();
    ada["Family"] = family;
    entry = Value::dictionary({{"Accounts", Value::array({Value(ada)})}});
    EXPECT_TRUE(cloud.familyCircle(kAda).isNull()) << "nobody signed in yet";
    signIn(kAda);

    const Value circle = cloud.familyCircle(kAda);
    const Value* members = circle.find("Members");
    ASSERT_TRUE(members && members->arrayValue());
    ASSERT_EQ(members->arrayValue()->size(), 2u) << "a member without a name, or not a record, is left out";
    const Value& first = members->arrayValue()->at(0);
    EXPECT_EQ(first.find("ParentalControls")->boolValue(), std::optional<bool>(true));
    // The first member's record has no "AskToBuyEnabled"; the circle still reports it, as false,
    // so a reader finds both flags on each member that is kept.
    EXPECT_EQ(first.find("AskToBuyEnabled")->boolValue(), std::optional<bool>(false));
    const Value& second = members->arrayValue()->at(1);
    EXPECT_EQ(second.find("ParentalControls")->boolValue(), std::optional<bool>(false)) << "a flag of the wrong type is NO";
    EXPECT_EQ(second.find("AskToBuyEnabled")->boolValue(), std::optional<bool>(true));

    Error error;
    ASSERT_TRUE(cloud.removeAccount(kAda, &error));
    EXPECT_TRUE(cloud.familyCircle(kAda).isNull()) << "signed out";
}

TEST_F(CloudBackEndAccountObjectTest, AUserSignedInBeforeTheRunHasTheObjectOfTheFirstAccount) {
    // "SignedIn" in the entry takes the place of authenticate() and signIn(), neither of which is
    // called here, and it covers only the first account of the array. The old "Accounts" value is
    // copied into the new dictionary before `entry` is assigned, so the pointer from find() is
    // still valid when it is read.
    entry = Value::dictionary({{"SignedIn", Value(true)}, {"Accounts", *entry.find("Accounts")}});
    EXPECT_TRUE(cloud.signedInAccountObject(kAda).isDictionary());
    EXPECT_TRUE(cloud.signedInAccountObject(kGrace).isNull());
}

}  // namespace

namespace {

// A nearby phone of the account hands over the identity token it holds: the
// back end takes it through the account's verifier and answers a fresh token
// of its own, with which the account signs in; any other token is refused,
// and one checked against the verifier counts as a wrong guess.
TEST_F(CloudBackEndAccountObjectTest, ADevicesIdentityTokenSignsTheAccountInThroughItsVerifier) {
    constexpr const char* kPhoneToken = "phone token 7f3a";
    entry = Value::dictionary(
        {{"Accounts",
          Value::array({account(kAda, "001234.ada",
                                {{"DeviceTokenVerifier", Value(*directory::PasswordVerifier::make(Secret(kPhoneToken)))}}),
                        account(kGrace, "005678.grace")})}});
    // `accepted` and `wrongGuess` are separate because a refusal is not always a guess: an empty
    // token, or an account without a device verifier, is refused with `wrongGuess` false, while an
    // unknown account name counts as a wrong guess.
    struct Case {
        const char* account;
        const char* token;
        bool accepted;
        bool wrongGuess;
    };
    const Case cases[] = {
        {kAda, kPhoneToken, true, false},
        {"ADA@cloud.example", kPhoneToken, true, false},  // names compare without case
        {kAda, "phone token 0000", false, true},
        {kAda, "", false, false},
        {kGrace, kPhoneToken, false, false},  // an account without devices
        {"nobody@cloud.example", kPhoneToken, false, true},
    };
    for (const Case& c : cases) {
        // The password stays empty in every case, so only the device token in the last argument
        // can let the account in.
        auto outcome = cloud.authenticate(c.account, Secret(), Secret(), Secret(c.token));
        EXPECT_EQ(outcome.token.has_value(), c.accepted) << c.account << " " << c.token;
        EXPECT_EQ(outcome.wrongGuess, c.wrongGuess) << c.account << " " << c.token;
        // A refusal carries an error and null results but no token, so the loop must move on
        // before the lines below dereference the token.
        if (!c.accepted) {
            ASSERT_TRUE(outcome.error) << c.account;
            EXPECT_TRUE(outcome.results.isNull());
            continue;
        }
        EXPECT_EQ(textOf(outcome.results.find("AccountID")), std::optional<std::string>("001234.ada"));
        // The answer is the back end's own token, never the phone's.
        EXPECT_NE(outcome.token->reveal(), kPhoneToken);
    }

    auto outcome = cloud.authenticate(kAda, Secret(), Secret(), Secret(kPhoneToken));
    ASSERT_TRUE(outcome.token);
    Error error;
    // The phone's token itself signs nothing in: only the one given out does.
    EXPECT_FALSE(cloud.signIn(kAda, Secret(kPhoneToken), Value(), &error));
    // The refused attempt just before has not used up the good token, which still signs the
    // account in.
    ASSERT_TRUE(cloud.signIn(kAda, *outcome.token, Value::array({Value("cloud")}), &error)) << error.description();
    Array signedIn = cloud.signedInAccounts();
    // Exactly one account: the refused attempt left no sign-in behind.
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(textOf(signedIn.front().find("AccountName")), std::optional<std::string>(kAda));
}

}  // namespace
