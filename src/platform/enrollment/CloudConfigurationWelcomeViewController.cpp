/*
 * Draws one phase's enrollment screen into a template and turns button presses into the answers
 * that the client's screen gives. The screen is read from the client again at each use, so nothing
 * here caches its text. Continue may first run an enrollment: the client's completion hops to the
 * main queue, updates the flags there, and then answers the press. A failure swaps in another
 * template, which stays until the next refresh().
 */
#include "platform/enrollment/CloudConfigurationWelcomeViewController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::enrollment {
namespace {

constexpr const char* kIconSymbol = "gear";

std::vector<ui::OnboardingBulletItem> bulletsOf(const WelcomeScreen& screen) {
    std::vector<ui::OnboardingBulletItem> bullets;
    for (const auto& item : screen.items) {
        ui::OnboardingBulletItem bullet;
        bullet.title = item;
        bullet.symbolName = "checkmark.circle";
        bullets.push_back(std::move(bullet));
    }
    return bullets;
}

}  // namespace

CloudConfigurationWelcomeViewController::CloudConfigurationWelcomeViewController(std::shared_ptr<EnrollmentClient> client)
    : client_(std::move(client)) {}

std::shared_ptr<ui::View> CloudConfigurationWelcomeViewController::loadView() {
    auto content = std::make_shared<ui::View>();
    content->accessibilityIdentifier.set("CloudConfigurationWelcomeContent");
    return content;
}

WelcomeScreen CloudConfigurationWelcomeViewController::screen() const { return client_->welcomeScreen(phase_); }

std::shared_ptr<ui::OnboardingTemplateView> CloudConfigurationWelcomeViewController::templateView() {
    if (!template_) {
        template_ = std::make_shared<ui::OnboardingTemplateView>();
        template_->setIconSymbol(kIconSymbol);
        // apply() writes through template_, so it runs after the assignment above.
        apply(screen());
    }
    return template_;
}

void CloudConfigurationWelcomeViewController::refresh() {
    if (showingFailure_) {
        // Shown again after a failure: the screen itself, in a template of its own.
        showingFailure_ = false;
        // Dropped first so that templateView() builds and fills a fresh one; the host is told last
        // and finds it in place.
        template_.reset();
        templateView();
        if (auto host = host_.lock()) host->secondPartyHasNewTemplate();
        return;
    }
    templateView();
    apply(screen());
}

void CloudConfigurationWelcomeViewController::apply(const WelcomeScreen& screen) {
    template_->title.set(screen.title);
    template_->bodyText.set(screen.body);
    template_->setBulletItems(bulletsOf(screen));
    if (auto host = host_.lock()) {
        host->setAssistantCancelButtonTitle(screen.cancelTitle);
        host->setAssistantCancelButtonHidden(!offersCancel());
    }
}

void CloudConfigurationWelcomeViewController::continuePressed(Answer answer) {
    const WelcomeScreen current = screen();
    // Without an enrollment to run, or with one already done, the press is answered at once with
    // the screen's own value.
    if (!current.completesEnrollment || enrolled_) return answer(current.continueAnswer);
    // A second press during an enrollment gets false at once; the first press keeps its own
    // pending answer.
    if (enrolling_) return answer(false);
    enrolling_ = true;
    if (auto delegate = delegate_.lock()) delegate->showMainSpinnerWithStatus(kEnrollingStatus);
    // Held weakly, so a pending enrollment does not keep the screen alive.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Taken at the press, so a later change of the client's screen does not alter this answer.
    const bool continueAnswer = current.continueAnswer;
    client_->completeEnrollment(phase_, [weak, answer = std::move(answer), continueAnswer](bool enrolled) {
        DispatchQueue::main()->async([weak, answer, continueAnswer, enrolled] {
            auto self = std::static_pointer_cast<CloudConfigurationWelcomeViewController>(weak.lock());
            if (!self) return;
            // Both must hold: an enrollment that succeeds on a screen whose continueAnswer is
            // false still answers false.
            self->enrollmentEnded(enrolled, [answer, continueAnswer](bool ok) { answer(ok && continueAnswer); });
        });
    });
}

void CloudConfigurationWelcomeViewController::enrollmentEnded(bool enrolled, const Answer& answer) {
    // Cleared before the answer goes out, so a Continue pressed from then on is not refused as a
    // duplicate. After a failure enrolled_ stays false, and that press asks the client again.
    enrolling_ = false;
    enrolled_ = enrolled;
    if (auto delegate = delegate_.lock()) delegate->hideMainSpinnerAndEnableControls();
    if (!enrolled) {
        // The failure is a screen of its own: the host shows the new template.
        showingFailure_ = true;
        template_ = std::make_shared<ui::OnboardingTemplateView>(kFailureTitle, screen().failureBody);
        template_->setIconSymbol("warning");
        if (auto host = host_.lock()) host->secondPartyHasNewTemplate();
    }
    answer(enrolled);
}

void CloudConfigurationWelcomeViewController::backPressed(Answer answer) { answer(screen().backAnswer); }

void CloudConfigurationWelcomeViewController::alternatePressed(Answer answer) {
    // The screen has no alternate way on.
    answer(false);
}

bool CloudConfigurationWelcomeViewController::offersCancel() const {
    // Forced mode decides first, whatever the client's screen offers.
    return !inForcedEnrollmentMode_ && screen().offersCancel;
}

void CloudConfigurationWelcomeViewController::cancelPressed(Answer answer) { answer(screen().cancelAnswer); }

}  // namespace platform::enrollment
