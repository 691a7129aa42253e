#pragma once
// The device-enrollment client's remote-management screen of one phase, as
// the setup pane hosts it: a template with the screen's title, text and the
// list of what the organisation configures, drawn from the screen the client
// holds (WelcomeScreen), and the answers to the pane's buttons.
//
// Order: made with the client; then host, delegate, phase and the two modes
// are given, in that order; templateView() is fetched; refresh() before each
// showing. The presses come from the pane; each callback is called once, on
// the main thread. Continue, when the screen completes the enrollment, asks
// the client to enrol (bounded by the client), with the window's spinner
// showing, and answers only once the enrollment is done; a failed one shows
// the screen's failure text in a new template and keeps the pane. An
// enrollment done once is not asked again. A forced enrollment never offers
// Cancel. Main thread only.

#include "platform/enrollment/CloudConfigurationWelcomeHost.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace platform::ui {
class OnboardingTemplateView;
}

namespace platform::enrollment {

class CloudConfigurationWelcomeViewController : public ui::ViewController {
public:
    using Answer = std::function<void(bool)>;

    static constexpr const char* kEnrollingStatus = "Enrolling this computer…";
    static constexpr const char* kFailureTitle = "Remote Management Unavailable";

    explicit CloudConfigurationWelcomeViewController(std::shared_ptr<EnrollmentClient> client);

    void setHost(std::weak_ptr<CloudConfigurationWelcomeHost> host) { host_ = std::move(host); }
    void setDelegate(std::weak_ptr<CloudConfigurationWelcomeDelegate> delegate) { delegate_ = std::move(delegate); }
    void setPhase(int phase) { phase_ = phase; }
    int phase() const { return phase_; }
    void setInForcedEnrollmentMode(bool forced) { inForcedEnrollmentMode_ = forced; }
    bool inForcedEnrollmentMode() const { return inForcedEnrollmentMode_; }
    void setInMDMMigrationMode(bool migration) { inMDMMigrationMode_ = migration; }
    bool inMDMMigrationMode() const { return inMDMMigrationMode_; }

    // The screen's template, made on first use and again after a failure.
    std::shared_ptr<ui::OnboardingTemplateView> templateView();
    // Reads the screen again and shows it (after a failure, in a new template).
    void refresh();

    void continuePressed(Answer answer);
    void backPressed(Answer answer);
    void alternatePressed(Answer answer);
    // Whether the screen has a cancel operation now.
    bool offersCancel() const;
    void cancelPressed(Answer answer);

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    WelcomeScreen screen() const;
    void apply(const WelcomeScreen& screen);
    void enrollmentEnded(bool enrolled, const Answer& answer);

    std::shared_ptr<EnrollmentClient> client_;
    std::weak_ptr<CloudConfigurationWelcomeHost> host_;
    std::weak_ptr<CloudConfigurationWelcomeDelegate> delegate_;
    int phase_ = 0;
    bool inForcedEnrollmentMode_ = false;
    bool inMDMMigrationMode_ = false;
    bool enrolled_ = false;
    bool enrolling_ = false;
    bool showingFailure_ = false;
    std::shared_ptr<ui::OnboardingTemplateView> template_;
};

}  // namespace platform::enrollment
