#pragma once
// The tour of new features: the showcase's player with the paging dots under
// it and the page's text below. The player moves through the pages by itself
// and reports each transition; the pane follows with the text, the dots, the
// buttons and a spoken announcement. Continue and Back move between pages
// (and leave the tour on the last and first page); Skip, on the first page,
// leaves it at once. Built once by the flow item with at least one page and
// kept for the run. Main thread only.

#include "app/panes/PelwickViewController.h"
#include "platform/showcase/ShowcaseContext.h"
#include "platform/showcase/ShowcaseProvider.h"

#include <memory>
#include <vector>

class NewFeaturesPageControl;
class NewFeaturesShowcaseContentProtocol;
class NewFeaturesTextView;

class NewFeaturesViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "NewFeatures";
    static constexpr const char* kPlayerIdentifier = "NewFeaturesPlayer";
    // The length of a page change the person asks for, in seconds.
    static constexpr double kSelectDuration = 0.5;

    // The pane, set as its provider's delegate. The manager must hold pages.
    static std::shared_ptr<NewFeaturesViewController> create(
        const std::shared_ptr<NewFeaturesShowcaseContentProtocol>& manager);

    explicit NewFeaturesViewController(const std::shared_ptr<NewFeaturesShowcaseContentProtocol>& manager);

    std::shared_ptr<platform::ui::View> loadView() override;
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // The showcase's reports.
    void contentDidBegin();
    void contentDidPause();
    void contentDidComplete();
    void contentDidTransition(const platform::showcase::ShowcaseContext& context, double duration);

    void selectPage(long index);
    void transition(const platform::showcase::ShowcaseContext& context, double duration);
    void updateNavigationItems(bool isFirstPage);
    void pauseContent();

    const std::shared_ptr<NewFeaturesPageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<NewFeaturesTextView>& textContent() const { return textContent_; }
    const std::vector<platform::showcase::ShowcaseContext>& contexts() const { return contexts_; }

private:
    class Delegate;
    std::weak_ptr<NewFeaturesViewController> weakSelf();
    void applyDarkLook();
    void beginContent();
    void beginFailed(const platform::Error& error);

    std::shared_ptr<platform::showcase::ShowcaseProvider> handler_;
    std::vector<platform::showcase::ShowcaseContext> contexts_;
    std::shared_ptr<NewFeaturesPageControl> pageControl_;
    std::shared_ptr<NewFeaturesTextView> textContent_;
    std::shared_ptr<Delegate> delegate_;
};
