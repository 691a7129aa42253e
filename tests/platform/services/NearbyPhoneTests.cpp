// The sandbox's nearby phone that the stand-in daemon plays: a fresh six-digit
// code for each pairing, the code type, a confirmation by itself or only once
// the code shown is entered, the message session kept in memory for a later
// process, and nothing near without its file.

#include "platform/services/sysadmin/NearbyPhone.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/ipc/SecretDictionary.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <set>

namespace {

using platform::Value;
using platform::services::sysadmin::NearbyPhone;

// Plays a pairing on a manual clock, without real waiting. A test writes the phone's file,
// activate() starts the pairing, and running the main loop lets the delayed work fall due; the
// phone then reports through its callback, which appends to received, and the tests read that
// through calls(). The file has to be there before activate(), and rewriting it during a pairing
// is how a code gets entered.
class NearbyPhoneTest : public ::testing::Test {
protected:
    NearbyPhoneTest() { platform::Clock::install(clock); }
    // The destructor's body runs before the members are destroyed, so the clock is taken out of
    // use while it still exists.
    ~NearbyPhoneTest() override { platform::Clock::install(nullptr); }

    void writePhone(Value phone) {
        std::filesystem::create_directories(NearbyPhone::path().parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(NearbyPhone::path(), phone));
    }
    // Hands out a copy made under the lock, so a test can index it while the callback goes on
    // appending.
    std::vector<std::pair<std::string, platform::ipc::Arguments>> calls() {
        std::lock_guard lock(mutex);
        return received;
    }
    // Moves the clock on, running the phone's work (on the main queue) as
    // it falls due; whether the app has had `count` calls by then.
    bool advanceUntil(std::chrono::milliseconds step, std::size_t count) {
        platform::RunLoop::main().runFor(step);
        return calls().size() >= count;
    }

    testing_support::TempRoot root;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::mutex mutex;
    std::vector<std::pair<std::string, platform::ipc::Arguments>> received;
    // Declared last because its callback uses mutex and received: both must be built before it
    // and, with destruction in reverse order, still exist while it is torn down.
    NearbyPhone phone{[this](const char* member, platform::ipc::Arguments arguments) {
        std::lock_guard lock(mutex);
        received.emplace_back(member, std::move(arguments));
    }, platform::DispatchQueue::main()};
};

TEST_F(NearbyPhoneTest, NoPhoneIsNearWithoutItsFile) {
    EXPECT_FALSE(phone.activate());
    EXPECT_TRUE(phone.messageSession().isNull());
    EXPECT_TRUE(phone.signInSession().isNull());
}

TEST_F(NearbyPhoneTest, CodesAreSixDigitsAndDiffer) {
    std::set<std::string> codes;
    for (int i = 0; i < 50; ++i) {
        const std::string code = NearbyPhone::makeCode();
        EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{6}"))) << code;
        codes.insert(code);
    }
    // Random codes may repeat. Fifty draws from a million values seldom collide even once, and
    // asking for more than 45 still allows four repeats.
    EXPECT_GT(codes.size(), 45u);
}

TEST_F(NearbyPhoneTest, ATextCodeIsConfirmedOnlyOnceTheCodeShownIsEntered) {
    Value settings = Value::dictionary(
        {{"fullName", "Ana Lima"}, {"wifiNetworks", Value::array({Value::dictionary({{"SSID_STR", "Home"}})})},
         {"wifiPasswords", Value::array({"hunter22"})}});
    Value account = Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", "tok-7731"}});
    Value description = Value::dictionary({{"CodeType", "text"}, {"CodeDelay", 1}, {"ConfirmDelay", 2},
                                           {"ConfirmsByItself", false}, {"Settings", settings},
                                           {"CloudAccount", account}});
    writePhone(description);
    ASSERT_TRUE(phone.activate());
    // With a CodeDelay of 1, one second brings two calls: the code and then its type.
    ASSERT_TRUE(advanceUntil(std::chrono::seconds(1), 2));
    const auto shown = calls();
    EXPECT_EQ(shown[0].first, "proximityDisplayCode_");
    const std::string code = *std::get<Value>(shown[0].second[0]).stringValue();
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{6}")));
    EXPECT_EQ(shown[1].first, "proximityPINCodeTypeChanged_");
    EXPECT_EQ(std::get<std::int32_t>(shown[1].second[0]), 2);

    // A wrong code confirms nothing.
    description["EnteredCode"] = code == "000000" ? "111111" : "000000";
    // The wrong code is 000000 unless that happens to be the one shown, in which case 111111 is
    // used, so the two never match.
    writePhone(description);
    // Three seconds outlast the ConfirmDelay of 2, so the wait alone cannot explain why no third
    // call comes.
    EXPECT_FALSE(advanceUntil(std::chrono::seconds(3), 3));
    description["EnteredCode"] = code;
    writePhone(description);
    // A single poll interval has to be enough for the phone to notice the right code.
    ASSERT_TRUE(advanceUntil(NearbyPhone::kPollInterval, 3));
    const auto ready = calls()[2];
    EXPECT_EQ(ready.first, "proximitySessionReady_");
    // The app gets the session sealed: the password and token are secrets, never values.
    const auto& sealed = std::get<platform::ipc::SecretDictionary>(ready.second[0]);
    EXPECT_EQ(*sealed.value("Information")->find("fullName"), Value("Ana Lima"));
    // The list keeps its length but holds true in place of the password, which is found as a
    // secret under the same index, 0.
    EXPECT_EQ(*sealed.value("Information")->find("wifiPasswords"), Value::array({true}));
    EXPECT_EQ(sealed.secret("WiFiPassword.0")->reveal(), "hunter22");
    EXPECT_EQ(sealed.secret("IdentityToken")->reveal(), "tok-7731");
    // A description is text that may be printed, so neither secret may appear in it.
    EXPECT_EQ(sealed.description().find("hunter22"), std::string::npos);
    EXPECT_EQ(sealed.description().find("tok-7731"), std::string::npos);
    // Unlike the sealed argument, the session the phone keeps holds the settings unchanged,
    // password included.
    EXPECT_EQ(*phone.messageSession().find("Information"), settings);
    EXPECT_EQ(*phone.signInSession().find("Account"), account);
}

TEST_F(NearbyPhoneTest, AnInvalidatedPairingNeverConfirms) {
    writePhone(Value::dictionary({{"CodeDelay", 0}, {"ConfirmDelay", 1}}));
    ASSERT_TRUE(phone.activate());
    ASSERT_TRUE(advanceUntil(std::chrono::milliseconds(1), 1));
    EXPECT_EQ(calls()[0].first, "proximityDisplayCode_");
    EXPECT_TRUE(phone.invalidate());
    // Two seconds outlast the ConfirmDelay of 1, so a confirmation that survived invalidate()
    // would raise the count to two.
    EXPECT_FALSE(advanceUntil(std::chrono::seconds(2), 2));
    EXPECT_TRUE(phone.messageSession().isNull());
}

}  // namespace
