/*
 * Takes one fresh snapshot of the input devices and asks of each in turn the cheap usage test
 * first and the vendor test second, stopping at the first device that passes both.
 */
#include "flow/eligibility/HXCorvaneKeyboardAttached.h"

#include "platform/systeminfo/HumanInterfaceDevices.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using platform::systeminfo::HumanInterfaceDevice;

constexpr std::int64_t kGenericDesktopUsagePage = 1;
constexpr std::int64_t kKeyboardUsage = 6;

bool isKeyboard(const HumanInterfaceDevice& device) {
    return device.usagePage == kGenericDesktopUsagePage && device.usage == kKeyboardUsage;
}

bool isMakersDevice(const HumanInterfaceDevice& device, const std::vector<std::uint32_t>& makerVendorIDs) {
    if (!device.product || !device.vendorID) return false;
    const std::int64_t id = *device.vendorID;
    // The identifier arrives as a signed 64-bit number. Without this range test the cast below
    // would wrap, so 4294967301 would become 5 and match a list that holds vendor 5.
    if (id < 0 || id > std::numeric_limits<std::uint32_t>::max()) return false;
    return std::find(makerVendorIDs.begin(), makerVendorIDs.end(), static_cast<std::uint32_t>(id)) !=
           makerVendorIDs.end();
}

}  // namespace

bool HXCorvaneKeyboardAttached() {
    const auto hid = platform::systeminfo::HumanInterfaceDevices::read();
    if (!hid) return false;
    return std::any_of(hid->devices.begin(), hid->devices.end(), [&](const HumanInterfaceDevice& device) {
        return isKeyboard(device) && isMakersDevice(device, hid->makerVendorIDs);
    });
}
