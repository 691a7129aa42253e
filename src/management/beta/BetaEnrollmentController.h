#pragma once
// The question, as a sheet on the setup window, whether this computer joins
// the beta programme of the computer it migrates from, so that it can
// install the matching pre-release update. Continue joins; the other button
// declines (or, when joining is compulsory, goes back to choosing another
// source). The answer goes to the result block; the enrolment itself is the
// caller's. Outcomes that end the question (source not enrolled, already
// enrolled, declined) are traced to the migration analytics.
//
// Main thread, except the decline's trace, which goes out on a global queue.

#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HXAnalyticsManagerProtocol;

namespace platform::ui {
class Button;
class TextField;
class Window;
}  // namespace platform::ui

class BetaEnrollmentController : public platform::ui::WindowController {
public:
    static constexpr const char* kInterfaceName = "BetaEnrollmentWindow";
    // Accessibility identifiers of the sheet's controls.
    static constexpr const char* kYesButton = "BetaEnrollmentContinue";
    static constexpr const char* kNoButton = "BetaEnrollmentDecline";
    static constexpr const char* kLearnMoreButton = "BetaEnrollmentLearnMore";

    // The statuses traced (AnalyticsConstantsTransformer's texts).
    enum ReEnrollmentStatus : std::uint64_t {
        kReEnrolled = 1,
        kDeclined = 2,
        kSourceNotEnrolled = 3,
        kAlreadyEnrolled = 4,
    };

    explicit BetaEnrollmentController(std::shared_ptr<HXAnalyticsManagerProtocol> analytics);

    // Whether the question arises for a source in programme `sourceProgram` (0: none).
    bool shouldEnrollCurrentSystemIntoBetaToMatchSourceProgram(std::int64_t sourceProgram);

    // Shows the sheet on `baseWindow`; returns at once. `resultBlock` gets
    // true when the person accepted, once, when the sheet ends.
    void showSheetForBaseWindow(const std::shared_ptr<platform::ui::Window>& baseWindow, const std::string& sourceName,
                                std::int64_t sourceBetaProgram, bool isCompulsory,
                                std::function<void(bool accepted)> resultBlock);

    void pressedYes();
    void pressedNo();

    // The interface file: the sheet's window, with `owner`'s outlets.
    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);
    void windowDidLoad() override;

    std::int64_t sourceBetaProgram() const { return sourceBetaProgram_; }
    platform::ui::Button* noButton() const { return noButton_.get(); }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void endSheet(long returnCode);

    const std::shared_ptr<HXAnalyticsManagerProtocol> analytics_;
    std::weak_ptr<platform::ui::Window> baseWindow_;
    std::int64_t sourceBetaProgram_ = 0;
    std::function<void(bool)> resultBlock_;
    std::shared_ptr<platform::ui::TextField> titleLabel_;
    std::shared_ptr<platform::ui::TextField> descriptionLabel_;
    std::shared_ptr<platform::ui::Button> learnMoreLinkButton_;
    std::shared_ptr<platform::ui::Button> noButton_;
    std::shared_ptr<platform::ui::Button> yesButton_;
};
