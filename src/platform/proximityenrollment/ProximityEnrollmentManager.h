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
// properties may be read and observed from any thread; the template view,
// the sheets and the starting and stopping of the screen are main-thread
// work. The delegates are held weakly.

#include "platform/proximityenrollment/ProximityEnrollmentDelegates.h"
#include "platform/proximityenrollment/ProximityEnrollmentScript.h"
#include "platform/log/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Property.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ui {
class OnboardingTemplateView;
}

namespace platform::proximityenrollment {

class ProximityEnrollmentBroadcaster;

class ProximityEnrollmentManager : public std::enable_shared_from_this<ProximityEnrollmentManager> {
    struct Token {};

public:
    // Accessibility identifiers of the screen's controls.
    static constexpr const char* kShutDownButtonIdentifier = "ProximityEnrollmentShutDownButton";
    static constexpr const char* kRestartButtonIdentifier = "ProximityEnrollmentRestartButton";
    static constexpr const char* kSheetButtonIdentifier = "ProximityEnrollmentSheetButton";

    static std::shared_ptr<ProximityEnrollmentManager> make(std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                                                            std::shared_ptr<PowerOffPrimitives> powerOff,
                                                            ProximityEnrollmentScript script);
    // The machine's manager: its script from the services file, its own broadcaster.
    static std::shared_ptr<ProximityEnrollmentManager> makeForMachine(std::shared_ptr<PowerOffPrimitives> powerOff);

    ProximityEnrollmentManager(Token, std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                               std::shared_ptr<PowerOffPrimitives> powerOff, ProximityEnrollmentScript script);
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
    // A nearby device asked to enrol and the person has not left it.
    bool shouldMoveIntoEnrollment() const { return movesIntoEnrollment_.load(); }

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
    void nearbyDeviceAsked();
    void presentSheet(std::size_t index);
    std::shared_ptr<ui::OnboardingTemplateView> buildTemplateView();

    const std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster_;
    const std::shared_ptr<PowerOffPrimitives> powerOff_;
    const ProximityEnrollmentScript script_;
    std::atomic<bool> movesIntoEnrollment_;

    mutable std::mutex mutex_;
    std::weak_ptr<ProximityEnrollmentHost> host_;
    std::weak_ptr<ProximityEnrollmentPresentationDelegate> presentationDelegate_;
    std::weak_ptr<ProximityEnrollmentTransitionDelegate> transitionDelegate_;

    // Main thread.
    std::shared_ptr<ui::OnboardingTemplateView> templateView_;
    bool started_ = false;
    log::Logger log_{"corvane.platform", "proximity-enrollment"};
};

}  // namespace platform::proximityenrollment
