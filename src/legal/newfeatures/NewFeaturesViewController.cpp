/*
 * Runs the tour pane by keeping a showcase provider, the page dots, the page text and the
 * navigation buttons in step. Changes come from two sides: the person picks a page through the
 * dots or the buttons, which ends in selectPage, or the provider reports a move through the
 * delegate. Both meet in transition, which updates buttons, text, announcement and dots;
 * selectPage also tells the provider to skip. Page numbers are indexes into the list of contexts
 * copied from the manager at construction. Playback starts once the pane is visible, and a failure
 * to start moves setup on to the next pane.
 */
#include "legal/newfeatures/NewFeaturesViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "legal/license/LegalStrings.h"
#include "legal/newfeatures/NewFeaturesPageControl.h"
#include "legal/newfeatures/NewFeaturesShowcaseContentProtocol.h"
#include "legal/newfeatures/NewFeaturesTextView.h"
#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Seconds.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace ui = platform::ui;
using platform::showcase::ShowcaseContext;

namespace {

// The wait before the player is asked to follow a page the person chose.
constexpr auto kSkipDelay = std::chrono::milliseconds(50);
constexpr int kContentLayoutStyle = 3;
constexpr double kPlayerHeight = 378;
constexpr double kControlHeight = 16;
constexpr double kControlGap = 16;

}  // namespace

// Passes the provider's reports to the pane while it exists.
class NewFeaturesViewController::Delegate final : public platform::showcase::ShowcaseDelegate {
public:
    // Holds the pane weakly because the pane owns this delegate; a strong pointer back would keep
    // both alive for good.
    explicit Delegate(std::weak_ptr<NewFeaturesViewController> pane) : pane_(std::move(pane)) {}
    void showcaseDidBegin() override {
        if (auto p = pane_.lock()) p->contentDidBegin();
    }
    void showcaseDidPause() override {
        if (auto p = pane_.lock()) p->contentDidPause();
    }
    void showcaseDidComplete() override {
        if (auto p = pane_.lock()) p->contentDidComplete();
    }
    void showcaseWillTransition(const ShowcaseContext& context, double duration) override {
        if (auto p = pane_.lock()) p->contentDidTransition(context, duration);
    }

private:
    std::weak_ptr<NewFeaturesViewController> pane_;
};

// Set-up takes two steps because the delegate and the view need weak pointers to the pane, and
// those exist only after make_shared has returned. Build panes through here: the constructor alone
// leaves the provider without a delegate and the pane without its template view.
std::shared_ptr<NewFeaturesViewController> NewFeaturesViewController::create(
    const std::shared_ptr<NewFeaturesShowcaseContentProtocol>& manager) {
    auto pane = std::make_shared<NewFeaturesViewController>(manager);
    pane->delegate_ = std::make_shared<Delegate>(pane);
    pane->handler_->setDelegate(pane->delegate_);
    // The view (made now) needs the pane to be shared already.
    auto templateView = std::make_shared<ui::OnboardingTemplateView>("", "");
    templateView->contentLayoutStyle.set(kContentLayoutStyle);
    templateView->setContentView(pane->sharedView());
    pane->setTemplateView(templateView);
    pane->applyDarkLook();
    return pane;
}

NewFeaturesViewController::NewFeaturesViewController(const std::shared_ptr<NewFeaturesShowcaseContentProtocol>& manager)
    : handler_(manager->featuresProvider()),
      contexts_(manager->contexts()),
      pageControl_(std::make_shared<NewFeaturesPageControl>()) {
    // With no contexts an empty one is used, so the text view starts with blank strings instead of
    // reading the front of an empty vector.
    const ShowcaseContext first = contexts_.empty() ? ShowcaseContext{} : contexts_.front();
    textContent_ = std::make_shared<NewFeaturesTextView>(first.title.value_or(""), first.body.value_or(""));
    setIdentifier(kIdentifier);
}

std::weak_ptr<NewFeaturesViewController> NewFeaturesViewController::weakSelf() {
    return std::static_pointer_cast<NewFeaturesViewController>(shared_from_this());
}

// Builds the view tree once the pane is shared, since the page handler below takes a weak pointer
// to it.
std::shared_ptr<ui::View> NewFeaturesViewController::loadView() {
    auto root = std::make_shared<ui::View>();
    auto player = handler_->player();
    player->accessibilityIdentifier.set(kPlayerIdentifier);
    player->accessibilityLabel.set(LegalStrings::localized("NEW_FEATURES_PLAYER_AX_LABEL"));
    root->addSubview(player);
    root->addSubview(pageControl_);
    root->addSubview(textContent_);

    pageControl_->setNumberOfPages(static_cast<long>(contexts_.size()));
    // The pane owns the control and the control keeps this handler, so a strong capture would form
    // a cycle.
    std::weak_ptr<NewFeaturesViewController> weak = weakSelf();
    pageControl_->setPageDidChangeHandler([weak](NewFeaturesPageControl& control) {
        if (auto pane = weak.lock()) pane->selectPage(control.currentPage());
    });

    // The vertical chain fixes where things sit: the player fills 0 to 378, a gap of 16 puts the
    // dots at 394 to 410, and the text starts 16 lower, at 426. The root has no height of its own;
    // it ends where the text ends, so a taller text makes the content taller.
    ui::LayoutConstraint::activate({
        player->topAnchor().equalTo(root->topAnchor()),
        player->bottomAnchor().equalTo(pageControl_->topAnchor(), -kControlGap),
        player->heightAnchor().equalTo(kPlayerHeight),
        pageControl_->heightAnchor().equalTo(kControlHeight),
        player->leadingAnchor().equalTo(root->leadingAnchor()),
        player->trailingAnchor().equalTo(root->trailingAnchor()),
        pageControl_->centerXAnchor().equalTo(root->centerXAnchor()),
        // The text hangs under the dots and ends the content.
        textContent_->topAnchor().equalTo(pageControl_->bottomAnchor(), NewFeaturesTextView::kContentTopYOffset),
        textContent_->leadingAnchor().equalTo(root->leadingAnchor()),
        textContent_->trailingAnchor().equalTo(root->trailingAnchor()),
        root->bottomAnchor().equalTo(textContent_->bottomAnchor()),
    });

    pageControl_->layer().backgroundColor.set(ui::Color::black());
    return root;
}

void NewFeaturesViewController::applyDarkLook() {
    // The tour is always shown dark, on black.
    if (auto layout = templateView()) {
        layout->appearance.set(ui::Appearance::Dark);
        layout->layer().backgroundColor.set(ui::Color::black());
    }
}

void NewFeaturesViewController::willBecomeVisible() {
    PelwickViewController::willBecomeVisible();
    std::weak_ptr<NewFeaturesViewController> weak = weakSelf();
    // Queued on the main queue, so the button is set up after the base class and the current
    // main-thread work have finished with it.
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        auto alternate = pane->alternateNavigateItem();
        alternate->setForward(true);
        alternate->setEnabled(true);
        alternate->setHidden(false);
        alternate->setTitle(LegalStrings::localized("SKIP_BUTTON"));
    });
}

// Starts the content in one of two ways. On page 0 it plays directly. On a later page it moves the
// dots to the first page, asks the provider to reset, and plays only after the reset reports no
// error.
void NewFeaturesViewController::didBecomeVisible() {
    PelwickViewController::didBecomeVisible();
    std::weak_ptr<NewFeaturesViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        if (pane->pageControl_->currentPage() == 0) return pane->beginContent();
        // Shown again after the person left it: from the first page.
        pane->pageControl_->setCurrentPage(0);
        // The pane may be gone by the time the reset answers, so the weak pointer is locked again
        // here.
        pane->handler_->reset([weak](std::optional<platform::Error> error) {
            auto again = weak.lock();
            if (!again) return;
            if (error) return again->beginFailed(*error);
            again->beginContent();
        });
    });
}

// An error returned by play means nothing will run on this pane, so it is handled just like a
// failed reset.
void NewFeaturesViewController::beginContent() {
    if (auto error = handler_->play()) beginFailed(*error);
}

// Without playable content the person isn't left on a dead pane: the fault is logged and setup
// goes on.
void NewFeaturesViewController::beginFailed(const platform::Error& error) {
    HXLogFault("Error beginning flow in didBecomeVisible: " + HXSafeErrorString(&error));
    goToNextPane();
}

// Moves one page on while there is one, and otherwise leaves the pane. With three pages, pages 0
// and 1 advance and page 2 leaves.
void NewFeaturesViewController::forwardPaneWithHandler(NavigationHandler handler) {
    const long current = pageControl_->currentPage();
    // The size is cast before 1 is taken away. With no pages the limit becomes -1 and the pane is
    // left; unsigned arithmetic would wrap to a huge number and try to page on.
    if (current < static_cast<long>(contexts_.size()) - 1) {
        selectPage(current + 1);
        // The pane stays on screen, so the handler is answered here with false and the base class
        // isn't involved.
        if (handler) handler(*this, false);
        return;
    }
    PelwickViewController::forwardPaneWithHandler(std::move(handler));
    pauseContent();
}

// Mirrors the forward case: page 1 or later steps back inside the tour, and page 0 hands over to
// the base class and pauses the player.
void NewFeaturesViewController::backwardPaneWithHandler(NavigationHandler handler) {
    const long current = pageControl_->currentPage();
    if (current >= 1) {
        selectPage(current - 1);
        if (handler) handler(*this, false);
        return;
    }
    PelwickViewController::backwardPaneWithHandler(std::move(handler));
    pauseContent();
}

void NewFeaturesViewController::cancelPaneWithHandler(NavigationHandler handler) {
    PelwickViewController::cancelPaneWithHandler(std::move(handler));
    pauseContent();
}

// Applies a page the person chose. An index outside the list is ignored, so callers may pass one
// without checking. The dots and the text change at once, and the provider is told after the short
// delay.
void NewFeaturesViewController::selectPage(long index) {
    if (index < 0 || index >= static_cast<long>(contexts_.size())) return;
    pageControl_->setCurrentPage(index);
    HXLog(fmt::format("User selected control: {}", index));
    const ShowcaseContext context = contexts_[static_cast<std::size_t>(index)];
    transition(context, kSelectDuration);
    std::weak_ptr<platform::showcase::ShowcaseProvider> provider = handler_;
    // Captures a copy of the context and a weak provider, so the delayed call depends on neither
    // the pane nor the contexts list.
    platform::DispatchQueue::main()->asyncAfter(kSkipDelay, [provider, context, index] {
        auto handler = provider.lock();
        if (!handler) return;
        handler->skipTo(context, [index](std::optional<platform::Error> error) {
            // A failed skip is only logged; the text and the dots stay on the chosen page.
            if (error)
                HXLogFault(fmt::format("Error skipping to context at page {}: {}", index, HXSafeErrorString(error)));
        });
    });
}

// Shared by the person's choices and the provider's reports, so it may run for a page that is
// already shown. A negative duration is ignored before anything changes.
void NewFeaturesViewController::transition(const ShowcaseContext& context, double duration) {
    if (duration < 0) return;
    updateNavigationItems(!contexts_.empty() && contexts_.front() == context);
    const std::string body = context.body.value_or("");
    const std::string title = context.title.value_or("");
    // The title decides the kind of page: a context with one is shown as a cover, and one without,
    // or with an empty one, as a feature description.
    if (!title.empty())
        textContent_->showCover(title, body, duration);
    else
        textContent_->showFeatureDescription(body, duration);
    platform::accessibility::AccessibilityAnnouncer::shared().post(title + ", " + body,
                                                                   platform::accessibility::AnnouncementPriority::Medium);
    // Held until it has run, so the dots follow the player even if the pane goes.
    auto self = std::static_pointer_cast<NewFeaturesViewController>(shared_from_this());
    // Half the duration is when the text view swaps its strings, so the dots change along with the
    // words: a 0.5 second transition moves them after 0.25 seconds.
    platform::DispatchQueue::main()->asyncAfter(platform::durationFromSeconds(duration / 2), [self, context] {
        // Finds the page by equality, so of two equal contexts the first one gets the dot. A
        // context that isn't in the list falls back to page 0.
        const auto found = std::find(self->contexts_.begin(), self->contexts_.end(), context);
        self->pageControl_->setCurrentPage(found == self->contexts_.end() ? 0 : found - self->contexts_.begin());
    });
}

// The alternate button belongs to the first page alone. Back is open on later pages because it
// pages within the tour, whereas on the first page it would leave the pane and so depends on the
// window.
void NewFeaturesViewController::updateNavigationItems(bool isFirstPage) {
    auto alternate = alternateNavigateItem();
    alternate->setEnabled(isFirstPage);
    alternate->setHidden(!isFirstPage);
    auto back = backwardNavigateItem();
    if (isFirstPage) {
        alternate->setForward(true);
        alternate->setTitle(LegalStrings::localized("SKIP_BUTTON"));
        auto window = windowController();
        // No window counts as not allowed, which hides Back as well as disabling it.
        const bool allowed = window && window->allowedToNavigateBack();
        back->setEnabled(allowed);
        back->setHidden(!allowed);
    } else {
        alternate->setTitle("");
        back->setEnabled(true);
        back->setHidden(false);
    }
}

// Called when the pane is left, not when paging inside it. A failure is only logged, so it can't
// hold up the navigation already under way.
void NewFeaturesViewController::pauseContent() {
    if (auto error = handler_->pause()) HXLogFault("Error pausing new features content: " + HXSafeErrorString(error));
}

// Logs the first context of the list, not one handed over by the provider, as this report carries
// none.
void NewFeaturesViewController::contentDidBegin() {
    HXLog("Flow did begin with: " + (contexts_.empty() ? std::string("nil") : contexts_.front().description()));
}

void NewFeaturesViewController::contentDidPause() { HXLog("Flow did pause"); }

void NewFeaturesViewController::contentDidComplete() { HXLog("Flow did complete"); }

// Follows a move the provider makes. It goes straight to transition and not through selectPage,
// which would ask the provider to skip to the page it is already moving to.
void NewFeaturesViewController::contentDidTransition(const ShowcaseContext& context, double duration) {
    HXLog(fmt::format("Flow will transition to context: {}\nWith duration: {}", context.description(), duration));
    transition(context, duration);
}
