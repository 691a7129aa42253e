#pragma once
// What the software update pane's failure alert says and what its answers
// do, decided without a window: the kind of failure (not enough power, a
// management-required update, a network, anything else), the texts and
// buttons of each kind by pane mode, and the step each answer leads to.

#include "management/softwareupdate/panes/SoftwareUpdatePaneMode.h"
#include "platform/foundation/Error.h"

#include <string>
#include <vector>

enum class SoftwareUpdateFailureKind { Power, Management, Network, Generic };

struct SoftwareUpdateFailureFacts {
    bool forceNetworkError = false;
    // The update manager answers needsMDMUpdate.
    bool needsMDMUpdate = false;
    std::string currentVersionToDisplay;
    std::string updateProductVersionToDisplay;
};

struct SoftwareUpdateFailureAlertContent {
    SoftwareUpdateFailureKind kind = SoftwareUpdateFailureKind::Generic;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    // The first button waits for mains power (the power alert's Continue).
    bool firstButtonWaitsForPower = false;
    std::string logLine;
};

// The next step an answer of the alert leads to.
enum class SoftwareUpdateFailureStep { Nothing, SideTripToWiFi, TryAgain, SkipUpdate, GoBack, ShutDown };

class SoftwareUpdateFailureAlert {
public:
    static constexpr long kFirstButton = 1000;
    static constexpr long kSecondButton = 1001;

    static SoftwareUpdateFailureKind kindFor(const platform::Error& error, const SoftwareUpdateFailureFacts& facts);
    static SoftwareUpdateFailureAlertContent contentFor(const platform::Error& error,
                                                        const SoftwareUpdateFailureFacts& facts,
                                                        SoftwareUpdatePaneMode mode);
    static SoftwareUpdateFailureStep stepFor(SoftwareUpdateFailureKind kind, SoftwareUpdatePaneMode mode,
                                             long returnCode);

    // The alert shown when there is nothing to install: OK goes to the
    // Wi-Fi pane, the second button shuts the computer down.
    static SoftwareUpdateFailureAlertContent missingProductContent();
    static SoftwareUpdateFailureStep missingProductStepFor(long returnCode);
};
