#pragma once
// The multilingual animation at either end of setup: the greeting writes
// "hello" in one language after another, the closing animation writes
// "welcome" in one language. It draws into a view of its own (the background
// picture with the word over it) that its owner places in a window.
//
// An animation cycle shows one language for kCycleDuration on the run loop's
// clock. startAnimation() tells willBegin, shows the first language (telling
// uiUpdate with its identifier) and ends the cycle with didFinish. The
// greeting kind then goes on with the next language, round and round; the
// closing kind has played once and stops. stopAnimation() ends the current
// cycle without didFinish; a later start begins again with the first
// language. The callbacks run on the main thread and may stop or start the
// animation themselves.
//
// Languages: the greeting shows the first languages it was given (those it
// knows), then every other language it knows; the closing kind shows only
// the first language given (English when it does not know it).
//
// The background picture may be handed over from any thread; everything else
// is main-thread only. Timers hold the provider weakly: dropping the last
// reference ends the animation.

#include "platform/dispatch/Clock.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DelayedCall;
}

namespace platform::ui {
class ImageView;
class TextField;
class View;
}  // namespace platform::ui

namespace platform::greeting {

enum class BookendKind : int { Greeting = 0, Closing = 1 };

struct BookendCallbacks {
    std::function<void()> willBegin;
    std::function<void()> didFinish;
    std::function<void(const std::string& language)> uiUpdate;
};

class BookendViewProvider : public std::enable_shared_from_this<BookendViewProvider> {
    struct Token {};

public:
    static constexpr Duration kCycleDuration = std::chrono::milliseconds(2500);
    // The font of the word shown.
    static ui::Font wordFont();

    static std::shared_ptr<BookendViewProvider> make(BookendKind kind, std::vector<std::string> firstLanguages,
                                                     BookendCallbacks callbacks);
    BookendViewProvider(Token, BookendKind kind, std::vector<std::string> firstLanguages,
                        BookendCallbacks callbacks);
    ~BookendViewProvider();

    BookendKind kind() const { return kind_; }
    // The identifiers of the languages shown, in order.
    const std::vector<std::string>& languages() const { return languages_; }
    // The language shown now; nothing before the first start.
    std::optional<std::string> currentLanguage() const;
    // The word shown now.
    std::string currentText() const;

    // The view, made on first use (main thread).
    std::shared_ptr<ui::View> view();
    // The picture behind the word; any thread.
    void setBackgroundData(ui::Image image);
    std::optional<ui::Image> backgroundData() const;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Cycles finished since the provider was made.
    int finishedCycles() const { return finishedCycles_; }

private:
    void showLanguage(std::size_t index);
    void scheduleCycleEnd();
    void cycleEnded();
    void applyBackground();

    const BookendKind kind_;
    std::vector<std::string> languages_;
    BookendCallbacks callbacks_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::TextField> wordLabel_;
    mutable std::mutex backgroundMutex_;
    std::optional<ui::Image> background_;
    std::size_t index_ = 0;
    bool started_ = false;
    bool animating_ = false;
    int finishedCycles_ = 0;
    std::shared_ptr<DelayedCall> pendingCycleEnd_;
};

}  // namespace platform::greeting
