#pragma once
// One phase of the remote-management screens the device-enrollment client
// draws (phase 1 after the network steps, phase 2 after the single-sign-on
// registration that must precede management enrolment): its texts and how
// it answers. Worked out from the configuration the client holds, so a
// question never waits on the service.
//
// The configuration's "RemoteManagementScreens" entry (optional) holds one
// dictionary per phase under "1" and "2":
//   "NeedsToRun"          boolean; without it phase 1 runs when the machine is
//                         managed and the remote-management pane is to be
//                         shown, phase 2 when, in addition, the single-sign-on
//                         entry asks to authenticate the user during device
//                         configuration
//   "AllowsBack"          boolean (true): Back may return to the phase's pane
//   "Title", "Body"       texts of the screen; "Items" array of texts listed
//                         under them (what the organisation configures)
//   "ContinueAnswer"      boolean (true): a Continue press lets the flow move on
//   "BackAnswer"          boolean (true): a Back press lets the flow go back
//   "CompletesEnrollment" boolean (true): a Continue press completes the
//                         enrollment (the service records it) before it answers
//   "OffersCancel"        boolean (false): the screen offers Cancel, titled
//                         "CancelTitle", answered "CancelAnswer" (true)
//   "FailureBody"         text shown when completing the enrollment failed

#include "platform/enrollment/EnrollmentRecord.h"

#include <string>
#include <vector>

namespace platform::enrollment {

struct WelcomeScreen {
    bool needsToRun = false;
    bool allowsBack = true;
    std::string title;
    std::string body;
    std::vector<std::string> items;
    bool continueAnswer = true;
    bool backAnswer = true;
    bool completesEnrollment = true;
    bool offersCancel = false;
    std::string cancelTitle;
    bool cancelAnswer = true;
    std::string failureBody;

    // The screen of `phase` (1 or 2); any other phase never runs.
    static WelcomeScreen forPhase(const EnrollmentConfiguration& configuration, int phase);
};

}  // namespace platform::enrollment
