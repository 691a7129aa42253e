/*
 * Loads a text and a duration from a property list and plays them as an announcement followed by a
 * delayed call. The pending call is itself the playing state: play() sets it, stop() and
 * finished() clear it, and only finished() runs the handler.
 */
#include "platform/accessibility/Sound.h"

#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/fs/PropertyListFile.h"

#include <chrono>
#include <cmath>

namespace platform::accessibility {
namespace {

constexpr double kLongestSound = 600;

}  // namespace

std::shared_ptr<Sound> Sound::fromFile(const std::filesystem::path& path) {
    const auto read = fs::readPropertyListFile(path, {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!read) return nullptr;
    const Value* text = read->find(kTextKey);
    const Value* duration = read->find(kDurationKey);
    if (!text || !text->stringValue() || !duration) return nullptr;
    // A duration with no real value becomes -1 and so fails the range check below, which also
    // turns down NaN and infinity; 0 and 600 both pass.
    const double seconds = duration->realValue().value_or(-1);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestSound) return nullptr;
    return std::make_shared<Sound>(*text->stringValue(),
                                   std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
}

Sound::Sound(std::string text, Duration duration) : text_(std::move(text)), duration_(duration) {}

Sound::~Sound() { stop(); }

bool Sound::play() {
    if (playing_) return false;
    AccessibilityAnnouncer::shared().post(text_, AnnouncementPriority::Medium);
    // The delayed call holds the sound weakly, so it does not keep it alive. The sound must be
    // owned by a shared_ptr, or the weak pointer is empty and finished() never runs.
    std::weak_ptr<Sound> weak = weak_from_this();
    playing_ = DispatchQueue::main()->asyncAfter(duration_, [weak] {
        if (auto self = weak.lock()) self->finished();
    });
    return true;
}

void Sound::stop() {
    if (auto playing = std::exchange(playing_, nullptr)) playing->cancel();
}

void Sound::finished() {
    if (!playing_) return;
    // Cleared before the handler runs, so the handler can call play() again.
    playing_.reset();
    if (didFinishPlaying_) didFinishPlaying_();
}

}  // namespace platform::accessibility
