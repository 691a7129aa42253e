/*
 * Checks HXHardwareUtilities' answers about the lid and the fingerprint sensor against machine
 * descriptions written as property lists under a temporary root. A case writes its description,
 * then asks one of the static queries. The lid state comes through the shared PowerManagement
 * service, which has to load its file again after a change, while the biometrics file is simply
 * written or removed before the query. The last test joins both sources, since using the sensor
 * depends on the lid as well.
 */
#include "app/system/HXHardwareUtilities.h"

#include "platform/foundation/PropertyList.h"
#include "platform/power/PowerManagement.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using platform::Value;
using platform::power::PowerManagement;

constexpr const char* kPowerFile = "/var/lib/arvenel/services/power.plist";
constexpr const char* kBiometricsFile = "/var/lib/arvenel/services/biometrics.plist";

class HXHardwareUtilitiesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The machine's service is shared by the whole test program: leave it
        // as a machine without a description has it.
        std::filesystem::remove(root / kPowerFile);
        // Comes after the removal: the service holds what it last loaded, so loading first would
        // read the old description back in.
        PowerManagement::shared().loadMachineFacts();
    }

    void describePower(const Value& description) {
        root.write(kPowerFile, platform::plist::serialize(description));
        PowerManagement::shared().loadMachineFacts();
    }
    // No reload follows here, unlike for power: the cases expect the next query to see the new
    // file.
    void describeBiometrics(const Value& description) {
        root.write(kBiometricsFile, platform::plist::serialize(description));
    }
    // A machine with a fingerprint sensor that has its reader connected.
    void giveSensor() {
        describeBiometrics(Value::dictionary(
            {{"FingerprintHardwareAvailable", true},
             {"Devices", Value::array({Value::dictionary(
                             {{"Type", 1}, {"ConnectedAccessories", Value::array({"reader"})}})})}}));
    }

    // GoogleTest builds a new fixture for each test and destroys it after TearDown, so the root
    // still exists while TearDown removes the power file.
    testing_support::TempRoot root;
};

TEST_F(HXHardwareUtilitiesTest, TheLidIsClosedOnlyWhenTheRootDomainSaysTrue) {
    struct Case {
        const char* what;
        Value description;
        bool closed;
    };
    // The lid key must hold a real boolean: the integer 1 counts as not closed. A false RootDomain
    // or Available outweighs LidClosed true.
    const Case cases[] = {
        {"no description: no lid", Value::dictionary(), false},
        {"lid closed", Value::dictionary({{"LidClosed", true}}), true},
        {"lid open", Value::dictionary({{"LidClosed", false}}), false},
        {"not a boolean", Value::dictionary({{"LidClosed", 1}}), false},
        {"no root domain", Value::dictionary({{"LidClosed", true}, {"RootDomain", false}}), false},
        {"no service", Value::dictionary({{"LidClosed", true}, {"Available", false}}), false},
    };
    for (const Case& c : cases) {
        describePower(c.description);
        EXPECT_EQ(HXHardwareUtilities::isInClamshellMode(), c.closed) << c.what;
    }
}

TEST_F(HXHardwareUtilitiesTest, ASensorNeedsHardwareADeviceOfTypeOneAndAConnectedAccessory) {
    struct Case {
        const char* what;
        // nullopt means no biometrics file at all, which is not the same as a file holding an
        // empty dictionary.
        std::optional<Value> description;
        bool present;
    };
    const Value reader = Value::array({"reader"});
    // The last four rows that expect false each break one condition and keep the others where they
    // can, so a failure points at the check that was lost.
    const Case cases[] = {
        {"no biometric service", std::nullopt, false},
        {"no hardware", Value::dictionary({{"FingerprintHardwareAvailable", false},
                                          {"Devices", Value::array({Value::dictionary(
                                                          {{"Type", 1}, {"ConnectedAccessories", reader}})})}}),
         false},
        {"hardware, no device", Value::dictionary({{"FingerprintHardwareAvailable", true}}), false},
        {"device of another type", Value::dictionary({{"FingerprintHardwareAvailable", true},
                                                      {"Devices", Value::array({Value::dictionary(
                                                                      {{"Type", 2}, {"ConnectedAccessories", reader}})})}}),
         false},
        {"no accessory", Value::dictionary({{"FingerprintHardwareAvailable", true},
                                            {"Devices", Value::array({Value::dictionary({{"Type", 1}})})}}),
         false},
        {"sensor with its reader", Value::dictionary({{"FingerprintHardwareAvailable", true},
                                                      {"Devices", Value::array({Value::dictionary(
                                                                      {{"Type", 1}, {"ConnectedAccessories", reader}})})}}),
         true},
    };
    for (const Case& c : cases) {
        // Clears the previous row's file, so that a nullopt row really runs without one; removing
        // a file that does not exist is no error.
        std::filesystem::remove(root / kBiometricsFile);
        if (c.description) describeBiometrics(*c.description);
        EXPECT_EQ(HXHardwareUtilities::hasGlimber(), c.present) << c.what;
    }
}

TEST_F(HXHardwareUtilitiesTest, TheSensorIsUsableOnlyWithTheLidOpen) {
    describePower(Value::dictionary({{"LidClosed", true}}));
    EXPECT_FALSE(HXHardwareUtilities::isGlimberAccessible()) << "no sensor";

    giveSensor();
    // The sensor is reported even with the lid closed, so the false on the next line comes from
    // the lid alone.
    EXPECT_TRUE(HXHardwareUtilities::hasGlimber());
    EXPECT_FALSE(HXHardwareUtilities::isGlimberAccessible()) << "lid closed";

    // Changes the service directly, without writing the file. Setting nullopt below stands for
    // having no lid, which counts as open.
    PowerManagement::shared().setLidClosed(false);
    EXPECT_TRUE(HXHardwareUtilities::isGlimberAccessible());
    PowerManagement::shared().setLidClosed(std::nullopt);
    EXPECT_TRUE(HXHardwareUtilities::isGlimberAccessible()) << "a machine without a lid";
}

}  // namespace
