// The migration pane's diagnostic capture of a cancelled migration
// (internal builds): the daemon captures the report while the pane polls its
// progress once a second for the hub's sheet; the capture is bounded, and
// the hub hears of its end exactly once.

#include "migration/pane/MigrationViewController.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

namespace {
constexpr const char* kCaptureFunction = "-[MigrationViewController captureTracepack:]";
constexpr const char* kPollFunction = "-[MigrationViewController pollForCapturingTracepackProgressUpdates]";
}  // namespace

void MigrationViewController::captureTracepack(const std::string& side) {
    if (!tracepackCaptureComplete_) return;  // one capture at a time
    auto d = daemon();
    if (!d) {
        HXLOG_AT(kCaptureFunction, "Unsuccessful in capturing a tracepack - no daemon");
        if (migrationController_) migrationController_->completedCapturingTracepack();
        return;
    }
    tracepackCaptureComplete_ = false;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    d->captureTracepackOnSide(side, [weak](std::optional<std::string> path, std::optional<platform::Error> error) {
        if (error || !path)
            HXLOGF_AT(kCaptureFunction, "Unsuccessful in capturing a tracepack - {}",
                      error ? HXSafeErrorString(&*error) : std::string("no file"));
        else
            HXLOGF_AT(kCaptureFunction, "Success: Captured tracepack at {}", *path);
        platform::DispatchQueue::main()->async([weak] {
            if (auto self = std::static_pointer_cast<MigrationViewController>(weak.lock())) self->finishTracepackCapture();
        });
    });
    // The daemon's call carries the same bound; this one holds even when its reply never comes.
    tracepackCaptureBound_ = platform::DispatchQueue::main()->asyncAfter(kTracepackCaptureBound, [weak] {
        auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
        if (!self || self->tracepackCaptureComplete_) return;
        HXLOG_AT(kCaptureFunction, "Unsuccessful in capturing a tracepack - Timed out");
        self->finishTracepackCapture();
    });
    // A poll every second, never two at once: the daemon and the log are not flooded.
    tracepackPollTimer_ = platform::Timer::schedule(kTracepackPollInterval, true, [weak](platform::Timer& timer) {
        auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
        if (!self) return timer.invalidate();
        self->pollForCapturingTracepackProgressUpdates();
    });
}

void MigrationViewController::pollForCapturingTracepackProgressUpdates() {
    if (tracepackCaptureComplete_ || pollOutstanding_) return;
    auto d = daemon();
    if (!d) return;
    pollOutstanding_ = true;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    d->getProgressPercentForInProgressTracepackCapture([weak](std::optional<double> percent) {
        if (!percent)
            HXLOG_AT(kPollFunction, "Unsuccessful in polling for progress of in-progress tracepack capture - no answer");
        platform::DispatchQueue::main()->async([weak, percent] {
            auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
            if (!self) return;
            self->pollOutstanding_ = false;
            if (percent && !self->tracepackCaptureComplete_ && self->migrationController_)
                self->migrationController_->updateCapturingTracepackProgressPercent(*percent);
        });
    });
}

void MigrationViewController::finishTracepackCapture() {
    if (tracepackCaptureComplete_) return;
    tracepackCaptureComplete_ = true;
    if (tracepackPollTimer_) tracepackPollTimer_->invalidate();
    tracepackPollTimer_.reset();
    if (tracepackCaptureBound_) tracepackCaptureBound_->cancel();
    tracepackCaptureBound_.reset();
    if (migrationController_) migrationController_->completedCapturingTracepack();
}
