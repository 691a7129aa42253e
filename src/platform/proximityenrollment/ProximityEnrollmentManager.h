#pragma once
// The platform's nearby-device enrollment manager (a stand-in): a nearby
// device found through the broadcaster may ask this machine to enrol; the
// manager then moves into enrollment and draws its own screen, which a setup
// pane hosts: a template view with its texts and the Shut Down and Restart
// buttons, and sheets it asks the pane to present. It publishes the
// navigation state its screen wants of the host as observable properties,
// and shuts the computer down or restarts it through the power-off
// primitives it is lent.
//
// What it does comes from its script (ProximityEnrollmentScript.h). The
// machine's manager is made at start with the defaults (a machine no nearby
// device enrols) and asks its script source at once; nothing waits for the
// answer. When the script comes (or, at the latest, when kScriptBound has
// passed on the process clock: the defaults stay, with one log line) the
// manager takes it: its properties, whether it moves into enrollment, and
// when the broadcaster's nearby device asks. whenScriptKnown() lets a caller
// that must know (the flow item's needs-to-run) go on once that is so. The
// screen is drawn from the script held when it is first shown.
//
// The properties may be read and observed from any thread; the template
// view, the sheets and the starting and stopping of the screen are
// main-thread work. The delegates are held weakly.

#include "platform/proximityenrollment/ProximityEnrollmentDelegates.h"
#include "platform/proximityenrollment/ProximityEnrollmentScript.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Property.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class OnboardingTemplateView;
}

namespace platform::proximityenrollment {

class ProximityEnrollmentBroadcaster;
class ProximityEnrollmentScriptSource;

class ProximityEnrollmentManager : public std::enable_shared_from_this<ProximityEnrollmentManager> {
    struct Token {};

public:
    // Accessibility identifiers of the screen's controls.
    static constexpr const char* kShutDownButtonIdentifier = "ProximityEnrollmentShutDownButton";
    static constexpr const char* kRestartButtonIdentifier = "ProximityEnrollmentRestartButton";
    static constexpr const char* kSheetButtonIdentifier = "ProximityEnrollmentSheetButton";

    // How long the manager waits for its script before it keeps the defaults.
    static constexpr Duration kScriptBound = std::chrono::minutes(2);

    // A manager whose script is known from the start.
    static std::shared_ptr<ProximityEnrollmentManager> make(std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                                                            std::shared_ptr<PowerOffPrimitives> powerOff,
                                                            ProximityEnrollmentScript script);
    // A manager on the defaults, with its own broadcaster, that asks
    // `source` for its script at once and takes it when it comes (within
    // `bound`).
    static std::shared_ptr<ProximityEnrollmentManager> makeWithSource(std::shared_ptr<PowerOffPrimitives> powerOff,
                                                                      std::shared_ptr<ProximityEnrollmentScriptSource> source,
                                                                      Duration bound = kScriptBound);
    // The machine's manager: its script from the platform services.
    static std::shared_ptr<ProximityEnrollmentManager> makeForMachine(std::shared_ptr<PowerOffPrimitives> powerOff);

    ProximityEnrollmentManager(Token, std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                               std::shared_ptr<PowerOffPrimitives> powerOff, ProximityEnrollmentScript script,
                               bool scriptKnown);
    ~ProximityEnrollmentManager();

    // The observed properties: what the screen asks of its host.
    ui::Property<bool> isForwardNavigateItemHidden{false, ui::Affinity::AnyThread};
    ui::Property<bool> isBackwardNavigateItemHidden{true, ui::Affinity::AnyThread};
    ui::Property<bool> isLinkNavigateItemHidden{true, ui::Affinity::AnyThread};
    ui::Property<std::optional<std::string>> statusMessage{std::nullopt, ui::Affinity::AnyThread};
    ui::Property<std::optional<ui::Color>> billboardBackgroundColor{std::nullopt, ui::Affinity::AnyThread};

    void setSecondPartyHost(std::weak_ptr<ProximityEnrollmentHost> host);
    void setViewControllerPresentationDelegate(std::weak_ptr<ProximityEnrollmentPresentationDelegate> delegate);
    void setTransitionDelegate(std::weak_ptr<ProximityEnrollmentTransitionDelegate> delegate);

    void startBroadcasting();
    // A nearby device asked to enrol and the person has not left it (from
    // what the manager holds now).
    bool shouldMoveIntoEnrollment() const { return movesIntoEnrollment_.load(); }
    // Calls `known` once the script is known (at once, on this thread, when
    // it is already; otherwise on the thread that brings it), within the
    // manager's bound.
    void whenScriptKnown(std::function<void()> known);
    bool isScriptKnown() const;

    // The screen (main thread): made on first use, kept for the process.
    std::shared_ptr<ui::OnboardingTemplateView> templateView();
    // Starting shows the scripted sheets, the first at once; both are
    // idempotent.
    void startTemplateViewIfNeeded();
    void stopTemplateViewIfNeeded();
    bool isTemplateViewStarted() const { return started_; }

    // The person left the enrollment: it is not offered again this run.
    void userCancelled();

    // What the screen's buttons do.
    void shutDown();
    void restart();

private:
    // `manager`, told when its broadcaster's nearby device asks.
    static std::shared_ptr<ProximityEnrollmentManager> listening(std::shared_ptr<ProximityEnrollmentManager> manager);
    // Takes the script, once: the first of the source's answer and the
    // end of the bound decides.
    void takeScript(ProximityEnrollmentScript script);
    void publish(const ProximityEnrollmentScript& script);
    ProximityEnrollmentScript script() const;
    void nearbyDeviceAsked();
    void presentSheet(std::size_t index);
    std::shared_ptr<ui::OnboardingTemplateView> buildTemplateView();

    const std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster_;
    const std::shared_ptr<PowerOffPrimitives> powerOff_;
    // Kept while it may still answer.
    std::shared_ptr<ProximityEnrollmentScriptSource> source_;
    std::atomic<bool> movesIntoEnrollment_;

    mutable std::mutex mutex_;
    ProximityEnrollmentScript script_;
    bool scriptKnown_ = true;
    std::vector<std::function<void()>> scriptWaiters_;
    std::weak_ptr<ProximityEnrollmentHost> host_;
    std::weak_ptr<ProximityEnrollmentPresentationDelegate> presentationDelegate_;
    std::weak_ptr<ProximityEnrollmentTransitionDelegate> transitionDelegate_;

    // Main thread.
    std::shared_ptr<ui::OnboardingTemplateView> templateView_;
    bool started_ = false;
    log::Logger log_{"corvane.platform", "proximity-enrollment"};
};

}  // namespace platform::proximityenrollment
