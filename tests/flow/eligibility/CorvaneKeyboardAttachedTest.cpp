/*
 * Checks when HXCorvaneKeyboardAttached answers yes, by writing a "hid" facts file and calling the
 * rule with no arguments. The table test builds device records, wraps them in a facts dictionary
 * together with the accepted vendor identifiers, and compares the answer for each row. The second
 * test covers facts that cannot be used: no file, a damaged file, and a file of the wrong shape.
 * In those cases the rule has to answer no.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXCorvaneKeyboardAttached.h"

#include <cstdint>

namespace {

using platform::Value;

class CorvaneKeyboardAttached : public EligibilityTest {};

// A null argument leaves its key out of the record altogether, so passing nullptr tests a missing
// entry and not an entry of the wrong type.
Value device(Value usagePage, Value usage, Value product, Value vendorID) {
    platform::Dictionary d;
    if (!usagePage.isNull()) d.emplace("DeviceUsagePage", std::move(usagePage));
    if (!usage.isNull()) d.emplace("DeviceUsage", std::move(usage));
    if (!product.isNull()) d.emplace("Product", std::move(product));
    if (!vendorID.isNull()) d.emplace("VendorID", std::move(vendorID));
    return Value(std::move(d));
}

Value hidFacts(Value devices, Value makerVendorIDs = Value::array({Value(0x5ac)})) {
    return Value::dictionary({{"Devices", std::move(devices)}, {"MakerVendorIDs", std::move(makerVendorIDs)}});
}

TEST_F(CorvaneKeyboardAttached, AnswersYesOnlyForAnAttachedKeyboardOfTheMaker) {
    const Value makersKeyboard = device(1, 6, "Kivo Keyboard", 0x5ac);
    // The shift is done on a 64-bit one, because shifting a 32-bit int by 32 places is undefined.
    const std::int64_t beyond32Bits = std::int64_t{1} << 32;
    struct Case {
        const char* what;
        Value facts;
        bool expected;
    };
    // The vendor must be an integer that matches in full width. The text "1452" and the real
    // 1452.0 both equal 0x5ac in value and are still refused. In the negative row, -1 cut to 32
    // bits would be 0xffffffff, the one identifier listed there.
    const Case cases[] = {
        {"the maker's keyboard", hidFacts(Value::array({makersKeyboard})), true},
        {"after other devices",
         hidFacts(Value::array({device(1, 2, "Mouse", 0x5ac), device(1, 6, "Other", 0x46d), makersKeyboard})), true},
        {"one of several maker identifiers",
         hidFacts(Value::array({device(1, 6, "Keyboard", 0x4c)}), Value::array({Value(0x5ac), Value(0x4c)})), true},
        {"a keyboard of another vendor", hidFacts(Value::array({device(1, 6, "Keyboard", 0x46d)})), false},
        {"the maker's mouse", hidFacts(Value::array({device(1, 2, "Mouse", 0x5ac)})), false},
        {"usage 6 on another page", hidFacts(Value::array({device(7, 6, "Keys", 0x5ac)})), false},
        {"no product", hidFacts(Value::array({device(1, 6, nullptr, 0x5ac)})), false},
        {"no vendor", hidFacts(Value::array({device(1, 6, "Keyboard", nullptr)})), false},
        {"vendor as text", hidFacts(Value::array({device(1, 6, "Keyboard", "1452")})), false},
        {"vendor as a real number", hidFacts(Value::array({device(1, 6, "Keyboard", 1452.0)})), false},
        // Cut to 32 bits, this identifier would read as the maker's.
        {"vendor beyond 32 bits",
         hidFacts(Value::array({device(1, 6, "Keyboard", beyond32Bits + 0x5ac)}), Value::array({Value(0x5ac)})), false},
        {"negative vendor",
         hidFacts(Value::array({device(1, 6, "Keyboard", -1)}), Value::array({Value(std::int64_t{0xffffffff})})),
         false},
        {"no maker list configured", Value::dictionary({{"Devices", Value::array({makersKeyboard})}}), false},
        {"maker list of another type", hidFacts(Value::array({makersKeyboard}), Value(0x5ac)), false},
        {"no devices", hidFacts(Value::array()), false},
        {"devices of another type", hidFacts(Value("keyboard")), false},
    };
    for (const Case& c : cases) {
        // Nothing is reset between rows, so the table passes only if the rule follows the file
        // just written.
        setServiceFacts("hid", c.facts);
        EXPECT_EQ(HXCorvaneKeyboardAttached(), c.expected) << c.what;
    }
}

TEST_F(CorvaneKeyboardAttached, AnUnreachableEventSystemAnswersNo) {
    EXPECT_FALSE(HXCorvaneKeyboardAttached()) << "no file";
    // The text stops after a key with no value or closing tags, so the file exists but cannot be
    // parsed.
    root.write("/var/lib/arvenel/services/hid.plist", "<plist><dict><key>Devices</key>");
    EXPECT_FALSE(HXCorvaneKeyboardAttached()) << "a damaged file";
    // This file parses, but its top level is an array, so there is no "Devices" key to look up.
    setServiceFacts("hid", Value::array({Value(1)}));
    EXPECT_FALSE(HXCorvaneKeyboardAttached()) << "not a dictionary";
}

}  // namespace
