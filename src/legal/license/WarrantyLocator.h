#pragma once
// Chooses the hardware-warranty document of the machine: by the person's
// country and languages from the "Warranty Mapping" resource, and by form
// factor (portable machines have a battery) from its entries. Answers a path
// in the resource folder "Warranties" that exists, or nothing.
//
// Mapping: an ISO country code -> { canonical language -> [entry] }, or a
// canonical locale identifier (including "en") -> [entry]; an entry is
// { "Filename": name, "ForMobile": bool }.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class WarrantyLocator {
public:
    // `resources` holds "Warranty Mapping.plist" and "Warranties/"; `hasBattery`
    // is asked at most once per search.
    WarrantyLocator(std::filesystem::path resources, std::vector<std::string> languages,
                    std::function<bool()> hasBattery);

    std::optional<std::filesystem::path> pathToHardwareWarranty(const std::string& countryCode) const;
    std::optional<std::filesystem::path> pathToAgreementInArray(const platform::Value* entries) const;

    // The power-source test of the machine under the root.
    static bool machineHasBattery();

private:
    std::filesystem::path resources_;
    std::vector<std::string> languages_;
    std::function<bool()> hasBattery_;
    mutable std::optional<bool> battery_;
};
