#pragma once
// The install options of each way the software update pane starts an
// installation or download. The credentials travel beside the options
// (platform::softwareupdate::InstallCredentials), never inside them.

#include "platform/foundation/Value.h"

#include <cstdint>

enum class SoftwareUpdateInstallPath {
    // Modes 0 and 1, and a deferred installation without token or credentials.
    Standard,
    Management,
    DeferredWithToken,
    DeferredWithCredentials,
    ForegroundDownload,
};

// `targetUID` is read only on the credentials path.
platform::Dictionary softwareUpdateInstallOptions(SoftwareUpdateInstallPath path, std::uint32_t targetUID = 0);
