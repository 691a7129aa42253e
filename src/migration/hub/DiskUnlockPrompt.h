#pragma once
// The disk utility's unlock prompt for a locked source volume, as the hub
// shows it when the source scanner asks: a password sheet on the hub's
// window naming the volume. The disk utility checks each password typed; a
// refused one is asked for again; Cancel ends it. Its answer (unlocked or
// not) goes to the hub once. Without a window nothing is shown and the
// answer is "not unlocked". Main thread; the check runs off it.

#include "migration/hub/MigrationHubServices.h"

class DiskUnlockPrompt final {
public:
    static constexpr const char* kMessageKey = "VOLUME_UNLOCK_MESSAGE";
    static constexpr const char* kFieldKey = "VOLUME_UNLOCK_PASSWORD";

    // The prompt over the disk utility's stand-in.
    static MigrationVolumeUnlockPrompt standard();
};
