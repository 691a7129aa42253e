// The restart that ends a migration: the framework prepares the system,
// bounded, and the host restarts exactly once.

#include "migration/hub/WelcomeController.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

// Two paths race for one shared flag: the framework's answer and the timer on the main queue.
// Whichever turns the flag from false to true restarts, and the other sees true and returns. A
// flag already true on entry lets neither of them restart.
void WelcomeController::prepAndRestart() {
    HXLOG_AT("-[WelcomeController prepAndRestart]", "Preparing to restart");
    auto claimed = completedShovePreparation_;
    std::weak_ptr<WelcomeController> weak = weak_from_this();
    auto restartOnMain = [weak] {
        platform::DispatchQueue::main()->async([weak] {
            if (auto hub = weak.lock()) hub->finallyRestart();
        });
    };
    // The bound runs on the main queue's clock; the window never waits on it.
    auto bound = platform::DispatchQueue::main()->asyncAfter(kRestartPreparationBound, [claimed, weak] {
        if (claimed->exchange(true)) return;
        HXLOG_AT("-[WelcomeController prepAndRestart]", "Unsuccessful in preparing for shove - Timed out");
        if (auto hub = weak.lock()) hub->finallyRestart();
    });
    restartPreparationBound_ = bound;
    // The answer is only logged, so NO leads to the restart as well as YES. The load serves the
    // log text; the exchange below is what decides, since the timer can still win between the two.
    auto prepared = [claimed, bound, restartOnMain](bool answer) {
        const bool late = claimed->load();
        HXLOGF_AT("-[WelcomeController prepAndRestart]_block_invoke", "{} preparation [{}]{}", "Shove",
                  answer ? "YES" : "NO", late ? " - Error: finished post timeout, already initiated restart" : ".");
        if (claimed->exchange(true)) return;
        bound->cancel();
        restartOnMain();
    };
    auto prepare = deps_.services.prepareForRestart;
    if (!prepare) {
        prepared(false);
        return;
    }
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([prepare, prepared] { prepare(prepared); });
}

// Both paths above reach this on the main queue; without a live host it only logs.
void WelcomeController::finallyRestart() {
    HXLOG_AT("-[WelcomeController finallyRestart]",
             systemIsUnlocked_ ? "Proceeding to restart (Lock status: will auto-lock)" : "Proceeding to restart");
    if (auto host = host_.lock()) host->restart();
}
