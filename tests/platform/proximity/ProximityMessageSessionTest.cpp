// The phone's message session sealed for the bus: its Wi-Fi passwords and
// account token become secrets, and the app's side reads the record and the
// account back from the sealed form.

#include "platform/proximity/ProximityMessageSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::Value;
using platform::proximity::messageSessionAccount;
using platform::proximity::messageSessionInformation;
using platform::proximity::messageSessionSecretKeys;
using platform::proximity::sealMessageSession;

Value network(const char* name) { return Value::dictionary({{"SSID_STR", name}}); }

Value session(Value passwords, Value account) {
    Value record = Value::dictionary({{"fullName", "Ana Lima"},
                                      {"wifiNetworks", Value::array({network("Home"), network("Cafe"), network("Lab")})},
                                      {"wifiPasswords", std::move(passwords)}});
    Value made = Value::dictionary({{"Identifier", "s-1"}, {"Information", std::move(record)}});
    if (!account.isNull()) made["Account"] = std::move(account);
    return made;
}

TEST(ProximityMessageSessionTest, PasswordsAndTokenTravelAsSecretsAndComeBackInTheirPlaces) {
    const auto sealed = sealMessageSession(
        session(Value::array({"hunter22", Value(), "pa55word"}),
                Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", "tok-99"}})));
    // Nothing secret is left among the values, and only named secrets exist.
    const std::string shown = sealed.description();
    for (const char* secret : {"hunter22", "pa55word", "tok-99"}) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    }
    for (const auto& [key, secret] : sealed.secrets()) {
        const auto& keys = messageSessionSecretKeys();
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    }
    EXPECT_EQ(*sealed.value("Information")->find("wifiPasswords"), Value::array({true, false, true}));
    EXPECT_FALSE(sealed.value("Account")->find("IdentityToken"));

    auto information = messageSessionInformation(sealed);
    ASSERT_TRUE(information);
    EXPECT_EQ(information->fullName, "Ana Lima");
    ASSERT_TRUE(information->wifiPasswords);
    ASSERT_EQ(information->wifiPasswords->size(), 3u);
    EXPECT_EQ((*information->wifiPasswords)[0]->reveal(), "hunter22");
    EXPECT_FALSE((*information->wifiPasswords)[1]);
    EXPECT_EQ((*information->wifiPasswords)[2]->reveal(), "pa55word");

    auto account = messageSessionAccount(sealed);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accountName, "ana@cloud.example");
    EXPECT_EQ(account->identityToken.reveal(), "tok-99");
}

TEST(ProximityMessageSessionTest, MissingOrMalformedPartsGiveNothingRatherThanAGuess) {
    // No session at all.
    const auto empty = sealMessageSession(Value());
    EXPECT_TRUE(empty.values().empty());
    EXPECT_FALSE(messageSessionInformation(empty));
    EXPECT_FALSE(messageSessionAccount(empty));

    struct Case {
        const char* name;
        Value account;
        bool hasAccount;
    };
    const std::vector<Case> cases{
        {"no account", Value(), false},
        {"no token", Value::dictionary({{"AccountName", "ana@cloud.example"}}), false},
        {"a token that is no text", Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", 7}}), false},
        {"an empty account name", Value::dictionary({{"AccountName", ""}, {"IdentityToken", "tok"}}), false},
        {"name and token", Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", "tok"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sealed = sealMessageSession(session(Value::array({"hunter22"}), c.account));
        EXPECT_EQ(messageSessionAccount(sealed).has_value(), c.hasAccount);
        // A token of the wrong type is dropped, not carried as a value.
        if (const Value* account = sealed.value("Account")) {
            EXPECT_FALSE(account->find("IdentityToken"));
        }
    }

    // More passwords than the record keeps: none is sealed and the record has
    // none, as the coder refuses an over-long list straight from the phone.
    platform::Array many(platform::proximity::ProximityInformationCoder::kMaxEntries + 1, Value("pw"));
    const auto tooMany = sealMessageSession(session(Value(many), Value()));
    EXPECT_TRUE(tooMany.secrets().empty());
    auto information = messageSessionInformation(tooMany);
    ASSERT_TRUE(information);
    EXPECT_EQ(information->fullName, "Ana Lima");
    EXPECT_FALSE(information->wifiPasswords);
}

}  // namespace
