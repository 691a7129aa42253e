#pragma once
// Which kind of update the software update pane handles; fixed when the pane
// is made by its flow item.

#include <cstdint>

enum class SoftwareUpdatePaneMode : std::uint64_t {
    Mandatory = 0,
    // Mandatory but may be postponed: Update Later is offered.
    MandatoryOptional = 1,
    ManagementRequired = 2,
    // The deferred mandatory update, installed at the end of setup.
    DeferredMandatory = 3,
    DeferredMandatoryWithTemplateMigration = 4,
    // Only downloads the deferred product; the flow goes on afterwards.
    ForegroundDownload = 5,
};

// The deferred installation modes: 3, 4 and every value above 5.
constexpr bool isDeferredMandatoryUpdateInstallation(SoftwareUpdatePaneMode mode) {
    const auto value = static_cast<std::uint64_t>(mode);
    return value == 3 || value == 4 || value > 5;
}
