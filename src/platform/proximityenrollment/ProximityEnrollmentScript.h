#pragma once
// What the nearby-device enrollment stand-in does: a dictionary the platform
// services keep (its file is theirs, see EnrollmentStandIn) and hand out over
// the bus (ProximityEnrollmentScriptClient); the setup program only receives
// it. Its keys:
//
//   "MovesIntoEnrollment"         boolean, default false: a nearby device has
//                                 asked this machine to enrol from the start
//   "RequestAfterSeconds"         number: once the machine broadcasts, a
//                                 nearby device asks after that many seconds
//                                 (the manager moves into enrollment and
//                                 tells its transition delegate); absent:
//                                 no device asks later
//   "Title", "Message"            strings: the enrollment screen's texts
//   "ForwardNavigateItemHidden", "BackwardNavigateItemHidden",
//   "LinkNavigateItemHidden"      booleans (defaults false, true, true): the
//                                 navigation state the screen asks of its host
//   "StatusMessage"               string: the screen is busy with this status
//                                 (the host's controls are disabled); absent:
//                                 not busy
//   "BillboardBackgroundColor"    array of 3 or 4 numbers from 0 to 1 (red,
//                                 green, blue, alpha): the host's background
//   "Sheets"                      array of {"Title", "Message", "Button"}:
//                                 sheets presented in order once the screen
//                                 starts; each sheet's button presents the
//                                 next one, the last one's closes it
//   "OffersShutDown", "OffersRestart"
//                                 booleans, default true: the screen's Shut
//                                 Down and Restart buttons
//
// The script holds no secret. A missing or malformed file, or a value of the
// wrong type, gives the default: a machine no nearby device enrols.

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::proximityenrollment {

struct ProximityEnrollmentSheet {
    std::string title;
    std::string message;
    std::string button;
};

struct ProximityEnrollmentScript {
    bool movesIntoEnrollment = false;
    std::optional<double> requestAfterSeconds;
    std::string title = "Enrolling with a Nearby Device";
    std::string message;
    bool forwardNavigateItemHidden = false;
    bool backwardNavigateItemHidden = true;
    bool linkNavigateItemHidden = true;
    std::optional<std::string> statusMessage;
    std::optional<ui::Color> billboardBackgroundColor;
    std::vector<ProximityEnrollmentSheet> sheets;
    bool offersShutDown = true;
    bool offersRestart = true;

    // The script of a dictionary (the defaults for anything else).
    static ProximityEnrollmentScript fromValue(const Value& facts);
};

}  // namespace platform::proximityenrollment
