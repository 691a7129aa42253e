/*
 * Decides whether the beta question arises, builds its sheet in code and carries the answer back
 * to the caller. The decision method traces the outcomes that need no question; otherwise the
 * caller can go on to showSheetForBaseWindow, which moves to the main queue, stores the base
 * window, programme and result block, and begins the sheet. Either button goes through endSheet,
 * and the return code reaches the sheet's completion handler, which turns it into true or false.
 * The stored fields describe one presentation at a time.
 */
#include "management/beta/BetaEnrollmentController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "platform/beta/BetaProgramService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLevel.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace {

constexpr double kSheetWidth = 440;
constexpr double kMargin = 20;

std::string text(const char* key) { return PelwickStrings::localizedOrEmpty(key); }

}  // namespace

BetaEnrollmentController::BetaEnrollmentController(std::shared_ptr<HXAnalyticsManagerProtocol> analytics)
    : platform::ui::WindowController(kInterfaceName), analytics_(std::move(analytics)) {}

// Asks only when the source has a programme and this computer is not already in it. With source 5,
// a current programme of 0 or 7 gives true, and 5 gives false and traces kAlreadyEnrolled. Source
// 0 gives false and traces kSourceNotEnrolled. Nothing is traced when the answer is true, since
// the sheet's outcome is still open.
bool BetaEnrollmentController::shouldEnrollCurrentSystemIntoBetaToMatchSourceProgram(std::int64_t sourceProgram) {
    // 0 stands for not enrolled, matching the meaning of 0 in sourceProgram, so the two can be
    // compared directly.
    const std::int64_t current =
        platform::beta::BetaProgramService::isEnrolled() ? platform::beta::BetaProgramService::currentProgramNumber() : 0;
    if (current != 0)
        HXLOGF_AT("-[BetaEnrollmentController shouldEnrollCurrentSystemIntoBetaToMatchSourceProgram:]",
                  "[Beta Program enrollment]: Current Target is enrolled in Beta Program [{}]", current);
    // The test against 0 is needed on its own: source 0 differs from current 7, yet there is no
    // programme to join.
    const bool ask = sourceProgram != 0 && sourceProgram != current;
    if (!ask && analytics_)
        analytics_->traceBetaReEnrollmentStatus(sourceProgram != 0 ? kAlreadyEnrolled : kSourceNotEnrolled);
    return ask;
}

// MARK: - The sheet

std::shared_ptr<platform::ui::Window> BetaEnrollmentController::buildWindow(platform::ui::WindowController& owner) {
    // The registry's builder signature takes a plain WindowController, so the class has to be
    // checked before the outlets can be filled.
    auto* controller = dynamic_cast<BetaEnrollmentController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<platform::ui::Window> BetaEnrollmentController::loadWindow() { return buildWindow(*this); }

// Creates the controls and keeps them in the outlet members, which are null until this has run.
// Texts start empty and are filled in by windowDidLoad, which relies on these outlets.
std::shared_ptr<platform::ui::Window> BetaEnrollmentController::buildSheet() {
    using namespace platform::ui;
    auto sheet = std::make_shared<Window>(Rect{0, 0, kSheetWidth, 220}, Titled);
    sheet->accessibilityIdentifier.set(kInterfaceName);
    sheet->level.set(WindowLevel::ModalPanel);
    auto content = sheet->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);

    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    titleLabel_ = TextField::wrappingLabel(std::string());
    titleLabel_->font.set(Font::bold(13));
    descriptionLabel_ = TextField::wrappingLabel(std::string());
    learnMoreLinkButton_ = Button::link(std::string());
    learnMoreLinkButton_->accessibilityIdentifier.set(kLearnMoreButton);
    // The controller owns the buttons and the buttons own their handlers, so a strong reference
    // here would form a cycle and keep the controller alive for good. shared_from_this also
    // requires the controller to be held by a shared_ptr.
    std::weak_ptr<BetaEnrollmentController> weak =
        std::static_pointer_cast<BetaEnrollmentController>(shared_from_this());
    noButton_ = std::make_shared<Button>(std::string(), [weak](Control&) {
        if (auto self = weak.lock()) self->pressedNo();
    });
    noButton_->accessibilityIdentifier.set(kNoButton);
    // Escape presses this button, and Return, set below, presses the Continue button.
    noButton_->keyEquivalent.set("\x1b");
    yesButton_ = std::make_shared<Button>(std::string(), [weak](Control&) {
        if (auto self = weak.lock()) self->pressedYes();
    });
    yesButton_->accessibilityIdentifier.set(kYesButton);
    yesButton_->keyEquivalent.set("\r");
    column->addArrangedSubview(titleLabel_);
    column->addArrangedSubview(descriptionLabel_);
    column->addArrangedSubview(learnMoreLinkButton_);
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->distribution.set(StackDistribution::GravityAreas);
    // Both buttons are in the trailing group, ordered by index, which puts Continue last.
    row->insertView(noButton_, 0, StackGravity::Trailing);
    row->insertView(yesButton_, 1, StackGravity::Trailing);
    column->addArrangedSubview(row);
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    return sheet;
}

void BetaEnrollmentController::windowDidLoad() {
    titleLabel_->stringValue.set(text("BETA_ENROLLMENT_TITLE"));
    titleLabel_->accessibilityLabel.set(text("BETA_ENROLLMENT_TITLE"));
    descriptionLabel_->stringValue.set(text("BETA_ENROLLMENT_DESCRIPTION"));
    learnMoreLinkButton_->title.set(text("BETA_ENROLLMENT_LEARN_MORE_BUTTON_TITLE"));
    yesButton_->title.set(text("CONTINUE_BUTTON"));
    noButton_->title.set(text("NOT_NOW_BUTTON"));
    if (auto* sheet = window()) {
        sheet->accessibilityLabel.set(text("BETA_ENROLLMENT_TITLE"));
        sheet->makeFirstResponder(yesButton_.get());
    }
}

void BetaEnrollmentController::showSheetForBaseWindow(const std::shared_ptr<platform::ui::Window>& baseWindow,
                                                      const std::string& sourceName, std::int64_t sourceBetaProgram,
                                                      bool isCompulsory, std::function<void(bool)> resultBlock) {
    // The strong reference is carried through the queued block into the sheet's completion
    // handler, so the controller survives until the answer is delivered even if the caller lets go
    // of it.
    auto self = std::static_pointer_cast<BetaEnrollmentController>(shared_from_this());
    platform::DispatchQueue::main()->async([self, baseWindow, sourceName, sourceBetaProgram, isCompulsory,
                                            resultBlock = std::move(resultBlock)]() mutable {
        HXLOGF_AT("-[BetaEnrollmentController showSheetForBaseWindow:forEnrollingSource:intoSourceBetaProgram:"
                  "isCompulsory:withEnrollmentResultBlock:]_block_invoke",
                  "Alert [Beta Program enrollment]: Presenting for Source [{} | Program: {}] - Target to enroll [{}]",
                  sourceName, sourceBetaProgram, isCompulsory ? "Compulsory" : "Optional");
        // Fetched before noButton_ is touched, because the buttons exist only once the window has
        // been built.
        auto sheet = self->sharedWindow();
        // With no sheet or base window the caller still gets its answer, the same false as for a
        // decline.
        if (!sheet || !baseWindow) return resultBlock(false);
        sheet->canBecomeVisibleWithoutLogin.set(true);
        // Set at each showing, because the wording depends on this call's isCompulsory and
        // replaces the default title from windowDidLoad.
        self->noButton_->title.set(
            text(isCompulsory ? "BETA_ENROLLMENT_CHANGE_SOURCE_BUTTON_TITLE" : "NOT_NOW_BUTTON"));
        self->baseWindow_ = baseWindow;
        self->sourceBetaProgram_ = sourceBetaProgram;
        self->resultBlock_ = std::move(resultBlock);
        baseWindow->beginSheet(sheet, [self, sheet](long returnCode) {
            HXLOG_AT("-[BetaEnrollmentController showSheetForBaseWindow:forEnrollingSource:intoSourceBetaProgram:"
                     "isCompulsory:withEnrollmentResultBlock:]_block_invoke_2",
                     "Alert [Beta Program enrollment]: Tearing down");
            sheet->orderOut();
            // The block is taken out and the member cleared before the call, so it runs once, and
            // a block that shows the sheet again does not have its successor wiped out.
            auto result = std::move(self->resultBlock_);
            self->resultBlock_ = nullptr;
            // Any return code other than OK counts as not accepted.
            if (result) result(returnCode == platform::ui::ModalResponse::OK);
        });
    });
}

// Does nothing when the base window is gone or the sheet is not attached to a parent, so a press
// outside a running presentation has no effect.
void BetaEnrollmentController::endSheet(long returnCode) {
    auto base = baseWindow_.lock();
    auto* sheet = window();
    if (base && sheet && sheet->sheetParent()) base->endSheet(*sheet, returnCode);
}

void BetaEnrollmentController::pressedYes() {
    HXLOGF_AT("-[BetaEnrollmentController pressedYes:]",
              "Alert [Beta Program enrollment]: User opted into enrolling Target in Seed Program [{}].",
              sourceBetaProgram_);
    endSheet(platform::ui::ModalResponse::OK);
}

void BetaEnrollmentController::pressedNo() {
    HXLOGF_AT("-[BetaEnrollmentController pressedNo:]",
              "Alert [Beta Program enrollment]: User opted out of enrolling Target in Seed Program [{}].",
              sourceBetaProgram_);
    // The queued trace holds the analytics object rather than the controller, so it does not
    // depend on the controller still existing. The sheet ends without waiting for it. kDeclined is
    // traced for a compulsory question too, where this button carries the change-source title.
    if (auto analytics = analytics_)
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([analytics] {
            analytics->traceBetaReEnrollmentStatus(kDeclined);
        });
    endSheet(platform::ui::ModalResponse::Cancel);
}
