#pragma once
// The view under the greeting and the closing animation: one button (to
// continue, or to get started) and a spinner over it. Its owner places it in
// a window's content view and centres it horizontally; once in a content
// view it fills the content's height and keeps the button near the bottom.
//
// Pressing the button animates the view out: it fades away in
// kAnimateOutDuration and then posts kDidDismissNotification with the view as
// sender, once. animateOut() does the same without a press. Main thread.

#include "platform/dispatch/Clock.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/ui/View.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class ProgressIndicator;
}  // namespace platform::ui

namespace platform::greeting {

class WelcomeView : public ui::View {
public:
    static constexpr const char* kDidDismissNotification = "WelcomeViewDidDismissNotification";
    static constexpr Duration kAnimateOutDuration = std::chrono::milliseconds(500);
    static constexpr double kWidth = 480;
    static constexpr double kButtonBottomMargin = 120;
    static constexpr const char* kButtonIdentifier = "WelcomeButton";
    static constexpr const char* kSpinnerIdentifier = "WelcomeSpinner";

    WelcomeView();

    // Builds the button and the spinner; once.
    void configure();
    bool isConfigured() const { return static_cast<bool>(button_); }

    void setButtonLabel(const std::string& text, WritingDirection direction);
    std::string buttonLabel() const;
    WritingDirection buttonWritingDirection() const { return direction_; }
    ui::Button* button() const { return button_.get(); }

    void showSpinner();
    void hideSpinner();
    bool isSpinnerShowing() const;

    void animateOut();
    bool isAnimatingOut() const { return animatingOut_; }

    std::string kindName() const override { return "WelcomeView"; }

protected:
    void didMoveToWindow() override;

private:
    void pinHeightToSuperview();

    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ProgressIndicator> spinner_;
    ui::ConstraintList heightConstraints_;
    WritingDirection direction_ = WritingDirection::LeftToRight;
    bool animatingOut_ = false;
};

}  // namespace platform::greeting
