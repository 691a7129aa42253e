/*
 * Builds three overlaid faces and switches between them by hiding, while a timer-driven clip runs
 * behind the code. Starting the view starts the code presenter and the clip together; when the
 * clip ends it reports back, and the view rewinds and replays it from the main queue for as long
 * as it is started. The started flag links these steps: it guards repeated starts and stops,
 * cancels a queued replay, and decides whether a newly set code is presented at once. Positions
 * are computed afresh in each layout pass.
 */
#include "migration/proximity/ProximityPairingView.h"

#include "app/panes/OverlayView.h"
#include "app/panes/PelwickStrings.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/proximity/VisualPairingPresenter.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/text/StyledText.h"

#include <algorithm>
#include <utility>

using platform::ui::Color;
using platform::ui::LayoutConstraint;
using platform::ui::View;

// MARK: - The clip

PairingClip::PairingClip(bool lightAppearance) : lightAppearance_(lightAppearance) {
    accessibilityElement.set(false);
}

PairingClip::~PairingClip() { pause(); }

void PairingClip::play() {
    // A second call while playing must not add another timer, or the position would advance at
    // double speed.
    if (timer_) return;
    // The timer holds the clip weakly: a dropped clip stops its timer.
    std::weak_ptr<View> weak = sharedView();
    timer_ = platform::Timer::schedule(kFrame, true, [weak](platform::Timer& timer) {
        auto self = std::static_pointer_cast<PairingClip>(weak.lock());
        if (!self) return timer.invalidate();
        self->advance();
    });
}

void PairingClip::pause() {
    if (auto timer = std::exchange(timer_, nullptr)) timer->invalidate();
}

// With 50 ms frames and a length of 4 s, the 80th tick from zero reaches the end. Pausing keeps
// the position, so a later play goes on from there.
void PairingClip::advance() {
    position_ += kFrame;
    if (position_ < kLength) return;
    // At its end the clip stops, as a played-out video does, until told again.
    position_ = kLength;
    // The timer is cleared before the observer is told, so that the observer may call play() at
    // once; with the timer still set, play() would return without doing anything.
    pause();
    if (onEnd) onEnd();
}

// MARK: - The view

ProximityPairingView::ProximityPairingView(std::function<bool()> darkAppearance)
    : darkAppearance_(darkAppearance ? std::move(darkAppearance) : [] {
          return platform::appearance::InterfaceTheme::theme() == platform::appearance::InterfaceTheme::kDark;
      }) {
    using namespace platform::ui;
    accessibilityIdentifier.set(kIdentifier);
    const bool dark = darkAppearance_();

    pinLabel_ = TextField::label("");
    pinLabel_->attributedStringValue.set(StyledText());
    pinLabel_->selectable.set(false);
    pinLabel_->accessibilityIdentifier.set(kPinLabelIdentifier);
    textPINDisplayView_ = std::make_shared<View>();
    textPINDisplayView_->addSubview(pinLabel_);
    addSubview(textPINDisplayView_);
    textPINDisplayView_->hidden.set(true);

    visualPINDisplayView_ = std::make_shared<platform::proximity::VisualPairingPresenter>();
    // Flag 1 selects the dark look. The layout pass keeps it current, while the clip's appearance
    // stays as chosen here.
    if (dark) visualPINDisplayView_->setFlags(1);
    visualPINDisplayView_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("PROXIMITY_PAIRING_TITLE"));

    visualMaskView_ = std::make_shared<View>();
    visualMaskView_->accessibilityElement.set(false);

    player_ = std::make_shared<PairingClip>(!dark);
    player_->alpha.set(0.5);
    contentOverlayView_ = std::make_shared<OverlayView>();
    contentOverlayView_->accessibilityElement.set(false);
    player_->addSubview(contentOverlayView_);

    addSubview(visualPINDisplayView_);
    visualPINDisplayView_->addSubview(player_);
    addSubview(visualMaskView_);

    applyingSettingsView_ = std::make_shared<StackView>(Orientation::Vertical);
    applyingSettingsView_->accessibilityIdentifier.set(kApplyingIdentifier);
    auto spinner = std::make_shared<ProgressIndicator>(ProgressStyle::Spinning);
    spinner->indeterminate.set(true);
    spinner->startAnimation();
    applyingSettingsView_->addArrangedSubview(spinner);
    applyingSettingsView_->addArrangedSubview(TextField::label(PelwickStrings::localizedOrEmpty("PROXIMITY_FINISHING")));
    applyingSettingsView_->hidden.set(true);
    addSubview(applyingSettingsView_);

    auto& visual = *visualPINDisplayView_;
    // The faces are placed by layout(); only the clip follows the code's frame.
    LayoutConstraint::activate({
        player_->topAnchor().equalTo(visual.topAnchor()),
        player_->bottomAnchor().equalTo(visual.bottomAnchor()),
        player_->leadingAnchor().equalTo(visual.leadingAnchor()),
        player_->trailingAnchor().equalTo(visual.trailingAnchor()),
        contentOverlayView_->widthAnchor().equalTo(kCodeSide),
        contentOverlayView_->heightAnchor().equalTo(kCodeSide),
    });
}

// The clip is shared and could outlive the view if someone else holds it, so it is silenced and
// stopped here.
ProximityPairingView::~ProximityPairingView() {
    player_->onEnd = nullptr;
    player_->pause();
}

// Works only once a shared pointer owns the view, so it must not be called from the constructor.
std::weak_ptr<ProximityPairingView> ProximityPairingView::weakSelf() {
    return std::static_pointer_cast<ProximityPairingView>(sharedView());
}

View& ProximityPairingView::applyingSettingsView() const { return *applyingSettingsView_; }

std::string ProximityPairingView::pinCode() const { return visualPINDisplayView_->verificationCode(); }

void ProximityPairingView::setPinCode(const std::string& code) {
    platform::ui::StyledText text;
    platform::ui::TextAttributes attributes;
    attributes.fontSize = 48;
    attributes.kern = 14;
    text.append(code, attributes);
    pinLabel_->attributedStringValue.set(text);
    pinLabel_->stringValue.set(code);
    auto& presenter = *visualPINDisplayView_;
    // Read before stop(), which would change the answer. The code is replaced while the presenter
    // is stopped, then presented again if it was running or the view is started; otherwise it
    // waits for a start.
    const bool running = presenter.isRunning();
    presenter.stop();
    presenter.setVerificationCode(code);
    if (running || started_) presenter.start();
}

void ProximityPairingView::setDisplayMode(long mode) {
    // The mode is stored before the range check: after setDisplayMode(7), displayMode() returns 7
    // but the previous face stays visible.
    displayMode_ = mode;
    if (mode < 0 || mode > 2) return;
    textPINDisplayView_->hidden.set(mode != 1);
    visualPINDisplayView_->hidden.set(mode != 0);
    visualMaskView_->hidden.set(mode != 0);
    applyingSettingsView_->hidden.set(mode != 2);
}

void ProximityPairingView::start() {
    if (started_) return;
    visualPINDisplayView_->start();
    player_->play();
    std::weak_ptr<ProximityPairingView> weak = weakSelf();
    // Setting the observer after play() misses nothing, because the first tick comes later from
    // the run loop. The weak capture avoids a cycle, since the view owns the clip that holds this
    // function.
    player_->onEnd = [weak] {
        if (auto self = weak.lock()) self->videoPlayerDidFinishPlaying();
    };
    started_ = true;
}

void ProximityPairingView::stop() {
    if (!started_) return;
    visualPINDisplayView_->stop();
    player_->pause();
    player_->onEnd = nullptr;
    // Clearing the flag also drops a replay already queued on the main queue. The clip keeps its
    // position, so the next start resumes it there.
    started_ = false;
}

void ProximityPairingView::videoPlayerDidFinishPlaying() {
    std::weak_ptr<ProximityPairingView> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        // The view may have been stopped or destroyed between the clip's end and this block.
        if (!self || !self->started_) return;
        // Without the rewind the position would still be at the full length, and the first tick
        // would end the clip again.
        self->player_->seekToZero();
        self->player_->play();
    });
}

void ProximityPairingView::layout() {
    const int flags = darkAppearance_() ? 1 : 0;
    if (visualPINDisplayView_->flags() != flags) visualPINDisplayView_->setFlags(flags);
    View::layout();
    // Each face is centred across the area the pane gives, the code at its
    // own side from the top, the settings' progress in the middle.
    using platform::ui::Rect;
    const auto area = frame().size;
    // In an area 600 wide the code starts at x = (600 - 280) / 2 = 160. In one narrower than 280 x
    // turns negative, and the code overhangs both sides equally.
    const Rect code{(area.width - kCodeSide) / 2, 0, kCodeSide, kCodeSide};
    visualPINDisplayView_->frame.set(code);
    visualMaskView_->frame.set(code);
    textPINDisplayView_->frame.set({0, 0, area.width, kCodeSide});
    // The label measures its plain text; the large digits get the code's side.
    const double labelWidth = std::min(kCodeSide, area.width);
    // The line is centred in the code's square: y = (280 - 64) / 2 = 108. Unlike the code, the
    // label shrinks to a narrower area.
    pinLabel_->frame.set({(area.width - labelWidth) / 2, (kCodeSide - kPinHeight) / 2, labelWidth, kPinHeight});
    // Capping the height at the area's keeps y from going negative when the content is taller than
    // the pane.
    const double applying = std::min(applyingSettingsView_->sizeThatFits({area.width, 0}).height, area.height);
    applyingSettingsView_->frame.set({0, (area.height - applying) / 2, area.width, applying});
    visualPINDisplayView_->start();
}
