/*
 * Cycles a word through a list of languages on main-queue timers and reports each step through
 * callbacks. The constructor fixes the list; after that, startAnimation() shows entry 0 and
 * schedules cycleEnded(), which advances the index and schedules itself again until the animation
 * stops. animating_ says whether to go on, and pendingCycleEnd_ holds the one timer to cancel.
 * Callbacks may re-enter the object, so both are brought up to date before a callback runs and
 * tested again afterwards. The view is optional: without it the cycle still runs and reports.
 */
#include "platform/greeting/BookendViewProvider.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>

namespace platform::greeting {

namespace {

constexpr double kWordFontSize = 96.0;

// The result is never empty, which the modulo in showLanguage() and the front() in currentText()
// rely on. Given "xx", "fr-CA", "fr", the greeting gets "fr-CA", then "en", "de" and the rest of
// the table without "fr"; the closing kind gets just "fr-CA".
std::vector<std::string> languagesToShow(BookendKind kind, const std::vector<std::string>& first) {
    std::vector<std::string> shown;
    // One identifier per language of the table: "fr-CA" stands for "fr".
    auto isShown = [&shown](const GreetingLanguage* language) {
        // find() returns pointers into one table, so comparing addresses tells whether two
        // identifiers resolve to the same entry.
        return std::any_of(shown.begin(), shown.end(),
                           [&](const std::string& s) { return GreetingTexts::find(s) == language; });
    };
    for (const auto& identifier : first) {
        const auto* language = GreetingTexts::find(identifier);
        if (!language || isShown(language)) continue;
        shown.push_back(identifier);
        if (kind == BookendKind::Closing) return shown;
    }
    if (kind == BookendKind::Closing) return {"en"};
    for (const auto& language : GreetingTexts::languages())
        if (!isShown(&language)) shown.push_back(language.identifier);
    return shown;
}

}  // namespace

std::shared_ptr<BookendViewProvider> BookendViewProvider::make(BookendKind kind, std::vector<std::string> firstLanguages,
                                                               BookendCallbacks callbacks) {
    // The object must be owned by a shared_ptr: the timers take weak_from_this(), and
    // shared_from_this() in cycleEnded() throws without such an owner.
    return std::make_shared<BookendViewProvider>(Token{}, kind, std::move(firstLanguages), std::move(callbacks));
}

BookendViewProvider::BookendViewProvider(Token, BookendKind kind, std::vector<std::string> firstLanguages,
                                         BookendCallbacks callbacks)
    : kind_(kind), languages_(languagesToShow(kind, firstLanguages)), callbacks_(std::move(callbacks)) {}

BookendViewProvider::~BookendViewProvider() {
    if (pendingCycleEnd_) pendingCycleEnd_->cancel();
}

std::optional<std::string> BookendViewProvider::currentLanguage() const {
    // started_ stays set after a stop, so the last language shown is still reported then.
    if (!started_) return std::nullopt;
    return languages_[index_];
}

std::string BookendViewProvider::currentText() const {
    const auto language = currentLanguage();
    // Before the first start the first language stands in, so a label built early already has its
    // word.
    const auto* texts = GreetingTexts::find(language.value_or(languages_.front()));
    if (!texts) return {};
    return kind_ == BookendKind::Greeting ? texts->hello : texts->welcome;
}

ui::Font BookendViewProvider::wordFont() { return ui::Font::system(kWordFontSize).withWeight(ui::FontWeight::Semibold); }

std::shared_ptr<ui::View> BookendViewProvider::view() {
    platform::assertMainThread("BookendViewProvider::view");
    if (view_) return view_;
    view_ = std::make_shared<ui::View>();
    view_->accessibilityIdentifier.set(kind_ == BookendKind::Greeting ? "GreetingAnimation" : "WelcomeAnimation");
    backgroundView_ = std::make_shared<ui::ImageView>();
    backgroundView_->imageScaling.set(ui::ImageScaling::AxesIndependently);
    wordLabel_ = ui::TextField::label(currentText());
    wordLabel_->font.set(wordFont());
    wordLabel_->textColor.set(ui::Color::white());
    wordLabel_->alignment.set(ui::TextAlignment::Center);
    wordLabel_->accessibilityIdentifier.set("BookendWord");
    // The background goes in first so that the word is drawn over it.
    view_->addSubview(backgroundView_);
    view_->addSubview(wordLabel_);
    auto constraints = ui::edgesPinned(backgroundView_, view_);
    for (auto& c : ui::centred(wordLabel_, view_)) constraints.push_back(c);
    ui::LayoutConstraint::activate(constraints);
    // Picks up a picture that was handed over before the view existed.
    applyBackground();
    return view_;
}

void BookendViewProvider::setBackgroundData(ui::Image image) {
    {
        std::lock_guard lock(backgroundMutex_);
        background_ = std::move(image);
    }
    std::weak_ptr<BookendViewProvider> weak = weak_from_this();
    // Views are touched on the main thread only, so the update is queued there. It reads the
    // stored picture when it runs, so after several quick calls the latest one is shown.
    DispatchQueue::main()->async([weak] {
        if (auto strong = weak.lock()) strong->applyBackground();
    });
}

std::optional<ui::Image> BookendViewProvider::backgroundData() const {
    std::lock_guard lock(backgroundMutex_);
    return background_;
}

void BookendViewProvider::applyBackground() {
    if (!backgroundView_) return;
    backgroundView_->image.set(backgroundData().value_or(ui::Image{}));
}

void BookendViewProvider::startAnimation() {
    platform::assertMainThread("BookendViewProvider::startAnimation");
    if (animating_) return;
    // Set before willBegin, so a startAnimation() call from inside that callback returns at once.
    animating_ = true;
    if (callbacks_.willBegin) callbacks_.willBegin();
    // The callback may have stopped the animation again.
    if (!animating_) return;
    showLanguage(0);
    scheduleCycleEnd();
}

void BookendViewProvider::stopAnimation() {
    platform::assertMainThread("BookendViewProvider::stopAnimation");
    animating_ = false;
    if (pendingCycleEnd_) pendingCycleEnd_->cancel();
    // An empty pointer means that no cycle end is scheduled; cycleEnded() relies on this to notice
    // a restart.
    pendingCycleEnd_.reset();
}

void BookendViewProvider::showLanguage(std::size_t index) {
    // Wraps round: with 18 languages, index 17 is followed by 18 % 18 = 0.
    index_ = index % languages_.size();
    started_ = true;
    if (wordLabel_) wordLabel_->stringValue.set(currentText());
    if (callbacks_.uiUpdate) callbacks_.uiUpdate(languages_[index_]);
}

void BookendViewProvider::scheduleCycleEnd() {
    // uiUpdate has just run in showLanguage() and may have stopped the animation.
    if (!animating_) return;
    std::weak_ptr<BookendViewProvider> weak = weak_from_this();
    pendingCycleEnd_ = DispatchQueue::main()->asyncAfter(kCycleDuration, [weak] {
        if (auto strong = weak.lock()) strong->cycleEnded();
    });
}

void BookendViewProvider::cycleEnded() {
    if (!animating_) return;
    // The timer has fired. It is cleared before didFinish so that a value found afterwards can
    // only come from a start made in the callback.
    pendingCycleEnd_.reset();
    ++finishedCycles_;
    // Cleared before didFinish so that the callback can start the closing animation again;
    // startAnimation() would otherwise return early.
    if (kind_ == BookendKind::Closing) animating_ = false;
    // Keep the provider while its owner hears of the end.
    auto keep = shared_from_this();
    if (callbacks_.didFinish) callbacks_.didFinish();
    // Either the callback stopped the animation, or it stopped and restarted it and a new cycle is
    // already scheduled. Going on in the second case would skip a language and leave two timers
    // running.
    if (!animating_ || pendingCycleEnd_) return;
    showLanguage(index_ + 1);
    scheduleCycleEnd();
}

}  // namespace platform::greeting
