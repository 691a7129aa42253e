#pragma once
// A sound played from a file (a stand-in: the machine has no audio output
// here). The file is an XML property list, a dictionary:
//
//   "Text"      string: what the sound says; playing posts it as an
//               announcement for assistive technology (AccessibilityAnnouncer)
//   "Duration"  real: how long it plays, in seconds (0 to 600)
//
// A file that is missing or not such a dictionary makes no sound. Playing
// ends by itself after the duration, on the main queue (the process clock:
// a manual clock in tests), and then tells `didFinishPlaying`; stop() ends it
// early without telling. Main thread only.

#include "platform/dispatch/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class DelayedCall;
}

namespace platform::accessibility {

class Sound : public std::enable_shared_from_this<Sound> {
public:
    static constexpr const char* kTextKey = "Text";
    static constexpr const char* kDurationKey = "Duration";

    // Nothing when the file is not a sound.
    static std::shared_ptr<Sound> fromFile(const std::filesystem::path& path);
    Sound(std::string text, Duration duration);
    ~Sound();

    void setDidFinishPlaying(std::function<void()> handler) { didFinishPlaying_ = std::move(handler); }
    // Starts playing; false when it is playing already.
    bool play();
    void stop();
    bool isPlaying() const { return static_cast<bool>(playing_); }
    const std::string& text() const { return text_; }

private:
    void finished();

    std::string text_;
    Duration duration_;
    std::function<void()> didFinishPlaying_;
    std::shared_ptr<DelayedCall> playing_;
};

}  // namespace platform::accessibility
