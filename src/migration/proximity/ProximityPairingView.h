#pragma once
// The content of the proximity setup pane while a pairing code is shown and
// while the phone's settings are applied. Three faces, by display mode:
//   0  the code as a QR code for the phone's camera, over a looping clip
//   1  the code as six large digits, for typing on the phone
//   2  applying settings: a spinner and "PROXIMITY_FINISHING"
// Other modes are stored and change nothing on screen. The pane makes a new
// view for every code.
//
// Main thread only. The clip is an animation on the run loop's clock: its
// end is reported on the main queue and it starts over from the beginning.

#include "platform/dispatch/Clock.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Timer;
}
namespace platform::proximity {
class VisualPairingPresenter;
}
namespace platform::ui {
class StackView;
class TextField;
}  // namespace platform::ui
class OverlayView;

// The looping clip behind the QR code: its position advances on the run
// loop's clock while it plays, and its end is reported to `onEnd`.
class PairingClip : public platform::ui::View {
public:
    static constexpr platform::Duration kLength = std::chrono::seconds(4);
    static constexpr platform::Duration kFrame = std::chrono::milliseconds(50);

    explicit PairingClip(bool lightAppearance);
    ~PairingClip() override;

    void play();
    void pause();
    void seekToZero() { position_ = platform::Duration::zero(); }
    bool isPlaying() const { return timer_ != nullptr; }
    platform::Duration position() const { return position_; }
    bool lightAppearance() const { return lightAppearance_; }
    // The end-of-playback observer; empty: nobody observes.
    std::function<void()> onEnd;

    std::string kindName() const override { return "PairingClip"; }

private:
    void advance();

    bool lightAppearance_;
    platform::Duration position_ = platform::Duration::zero();
    std::shared_ptr<platform::Timer> timer_;
};

class ProximityPairingView : public platform::ui::View {
public:
    static constexpr double kCodeSide = 280;
    // The line of the six large digits of the text face.
    static constexpr double kPinHeight = 64;
    static constexpr const char* kIdentifier = "ProximityPairingView";
    static constexpr const char* kPinLabelIdentifier = "ProximityPairingCode";
    static constexpr const char* kApplyingIdentifier = "ProximityApplyingSettings";

    // `darkAppearance` answers whether setup is shown dark now (read at
    // construction and at every layout pass).
    explicit ProximityPairingView(std::function<bool()> darkAppearance = {});
    ~ProximityPairingView() override;

    std::string pinCode() const;
    void setPinCode(const std::string& code);
    long displayMode() const { return displayMode_; }
    void setDisplayMode(long mode);

    void start();
    void stop();
    bool hasStarted() const { return started_; }
    void layout() override;
    // The clip reached its end: it starts over, on the main queue.
    void videoPlayerDidFinishPlaying();

    platform::ui::TextField& pinLabel() const { return *pinLabel_; }
    platform::ui::View& textPINDisplayView() const { return *textPINDisplayView_; }
    platform::proximity::VisualPairingPresenter& visualPINDisplayView() const { return *visualPINDisplayView_; }
    platform::ui::View& applyingSettingsView() const;
    platform::ui::View& visualMaskView() const { return *visualMaskView_; }
    PairingClip& player() const { return *player_; }

    std::string kindName() const override { return "ProximityPairingView"; }

private:
    std::weak_ptr<ProximityPairingView> weakSelf();

    std::function<bool()> darkAppearance_;
    bool started_ = false;
    long displayMode_ = 0;
    std::shared_ptr<platform::ui::TextField> pinLabel_;
    std::shared_ptr<platform::ui::View> textPINDisplayView_;
    std::shared_ptr<platform::proximity::VisualPairingPresenter> visualPINDisplayView_;
    std::shared_ptr<platform::ui::StackView> applyingSettingsView_;
    std::shared_ptr<platform::ui::View> visualMaskView_;
    std::shared_ptr<OverlayView> contentOverlayView_;
    std::shared_ptr<PairingClip> player_;
};
