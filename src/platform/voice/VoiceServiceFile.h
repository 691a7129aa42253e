#pragma once
// The facts of the voice-assistant stand-ins, read from
// var/lib/arvenel/services/voice.plist under the root (a dictionary; a
// missing or damaged file is the empty dictionary). The file is read again
// only when it changed.
//
//   "SummaryOfferShown"      boolean, default false: the notification
//                            onboarding shows the summary offer
//   "SummaryViewModel"       string, default "summaries": the name of the
//                            offer's view model (empty: the platform gives none)
//   "Voices"                 array of strings: the voices offered by name
//   "LanguageCode"           string, default "en-US": the assistant's language
//   "TrainingUtterances"     integer, default 3: voice-trigger training steps
//   "ModelsWereEverAvailable" boolean, default false: on-device models were
//                            ever available on this machine
//
// Any thread.

#include "platform/foundation/Value.h"

#include <filesystem>

namespace platform::voice {

class VoiceServiceFile {
public:
    static std::filesystem::path path();
    // The file's dictionary now (empty when missing or damaged).
    static Value facts();
};

}  // namespace platform::voice
