/*
 * Checks that DeviceSecurity answers from a facts file under a temporary root and notes successful
 * actions in a log there. Without a readable facts file the defaults hold; a test that wants other
 * answers writes the facts first and then calls the static functions. Two fixture helpers turn
 * callback answers into return values through a promise and a future. The log is read back as text
 * or as JSON to see what was recorded.
 */
#include "platform/devicesecurity/DeviceSecurity.h"
#include "platform/fs/PropertyListFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <future>

namespace platform::devicesecurity {
namespace {

using namespace std::chrono_literals;

class DeviceSecurityTest : public ::testing::Test {
protected:
    // A fatal failure in here ends only this helper, not the test that called it.
    void writeFacts(Value facts) {
        std::filesystem::create_directories(DeviceSecurity::factsPath().parent_path());
        ASSERT_TRUE(fs::writePropertyListFile(DeviceSecurity::factsPath(), facts));
    }
    // A promise takes one value only, so a second call of the callback would throw.
    std::optional<Error> clearAccounts() {
        std::promise<std::optional<Error>> answer;
        auto future = answer.get_future();
        DeviceSecurity::clearDeviceLocatorAccounts([&](std::optional<Error> error) { answer.set_value(error); });
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }
    // The available flag comes first, then the pending one: SecureElementAvailable false with
    // SecureElementPending true gives (false, true).
    std::pair<bool, bool> secureElement() {
        std::promise<std::pair<bool, bool>> answer;
        auto future = answer.get_future();
        DeviceSecurity::secureElementAvailability([&](bool a, bool p) { answer.set_value({a, p}); });
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }

    testing_support::TempRoot root_;
};

TEST_F(DeviceSecurityTest, DefaultsDescribeAWorkingMachine) {
    EXPECT_TRUE(DeviceSecurity::activationSupported());
    EXPECT_FALSE(clearAccounts().has_value());
    EXPECT_FALSE(DeviceSecurity::writeEraseTemplateBootRecord().has_value());
    EXPECT_EQ(secureElement(), std::make_pair(true, false));
    // This call only has to return; no log entry is looked for.
    DeviceSecurity::requestNearFieldRegistrationInfo();

    std::string actions = root_.read("/var/log/arvenel/actions.jsonl");
    // The log is searched as text, so the match depends on JSON written without a space after the
    // colon.
    EXPECT_NE(actions.find("\"action\":\"clearDeviceLocatorAccounts\""), std::string::npos);
    EXPECT_NE(actions.find("\"action\":\"writeEraseTemplateBootRecord\""), std::string::npos);
}

TEST_F(DeviceSecurityTest, FactsTurnEachServiceAnswer) {
    // Each fact is the opposite of its default, so an answer that ignored the file would show.
    writeFacts(Value::dictionary({{"ActivationSupported", Value(false)},
                                  {"ClearLocatorAccountsFails", Value(true)},
                                  {"EraseBootRecordFails", Value(true)},
                                  {"SecureElementAvailable", Value(false)},
                                  {"SecureElementPending", Value(true)}}));
    EXPECT_FALSE(DeviceSecurity::activationSupported());

    auto cleared = clearAccounts();
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->domain, DeviceSecurity::kErrorDomain);
    EXPECT_EQ(cleared->code, DeviceSecurity::ClearAccountsFailed);

    auto bootRecord = DeviceSecurity::writeEraseTemplateBootRecord();
    ASSERT_TRUE(bootRecord.has_value());
    EXPECT_EQ(bootRecord->code, DeviceSecurity::BootRecordFailed);
    EXPECT_FALSE(bootRecord->localizedDescription().empty());

    EXPECT_EQ(secureElement(), std::make_pair(false, true));
    EXPECT_FALSE(root_.exists("/var/log/arvenel/actions.jsonl")) << "failures record nothing";
}

TEST_F(DeviceSecurityTest, BootRecordCarriesItsOptions) {
    ASSERT_FALSE(DeviceSecurity::writeEraseTemplateBootRecord().has_value());
    // The parser accepts a single JSON document and throws on a second line, so this test must
    // cause exactly one log entry.
    auto line = nlohmann::json::parse(root_.read("/var/log/arvenel/actions.jsonl"));
    EXPECT_EQ(line["action"], "writeEraseTemplateBootRecord");
    EXPECT_EQ(line["obliterationOptions"], 0);
    EXPECT_EQ(line["managed"], false);
}

TEST_F(DeviceSecurityTest, ADamagedFactsFileGivesTheDefaults) {
    // The text ends inside the key, so activation falls back to supported, as with no file.
    root_.write("/var/lib/arvenel/services/devicesecurity.plist", "<plist><dict><key>Activ");
    EXPECT_TRUE(DeviceSecurity::activationSupported());
}

}  // namespace
}  // namespace platform::devicesecurity
