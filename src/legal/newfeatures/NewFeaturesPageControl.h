#pragma once
// The row of paging dots under the tour's player: one 8-point dot per page,
// the current page's bright, the others dimmed. A click on a dot, or a screen
// reader's increment and decrement, selects a page on the person's behalf
// and calls pageDidChangeHandler; the tour pane also moves the current page
// itself (without the handler). A stepper to assistive technology.
// Main thread only.

#include "platform/ui/AccessibilityStepping.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

class NewFeaturesPageControl : public platform::ui::View, public platform::ui::AccessibilityStepping {
public:
    enum class InteractiveState { None, Discrete, Continuous };
    using PageDidChangeHandler = std::function<void(NewFeaturesPageControl&)>;

    static constexpr double kDotSize = 8;
    static constexpr double kDotSpacing = 8;
    static constexpr const char* kIdentifier = "NewFeaturesPageControl";

    explicit NewFeaturesPageControl(platform::ui::Rect frame = {});

    long currentPage() const { return currentPage_; }
    void setCurrentPage(long page);
    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long pages);
    long numberOfVisiblePages() const { return numberOfVisiblePages_; }
    InteractiveState interactionState() const { return interactionState_; }
    void setPageDidChangeHandler(PageDidChangeHandler handler) { pageDidChangeHandler_ = std::move(handler); }
    const std::vector<std::shared_ptr<platform::ui::View>>& pagingDots() const { return pagingDots_; }
    const std::shared_ptr<platform::ui::StackView>& contentView() const { return contentView_; }

    // Selects `index` as the person did; an index outside the pages is refused
    // with a fault line.
    void userSelectPage(long index);
    // The click recogniser's action; `x` in the control's own coordinates.
    void handleClick(double x);

    platform::ui::Size intrinsicContentSize() const override;
    void layout() override;
    bool mouseDown(const platform::ui::Event& event) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityName() const override;
    std::string accessibilityValue() const override;
    bool accessibilityPerformIncrement() override;
    bool accessibilityPerformDecrement() override;
    std::string kindName() const override { return "NewFeaturesPageControl"; }

private:
    void setPagingDots(std::vector<std::shared_ptr<platform::ui::View>> dots);
    void rebuildDots();
    void recolourDots();

    long currentPage_ = 0;
    long numberOfPages_ = 0;
    long numberOfVisiblePages_ = 0;
    InteractiveState interactionState_ = InteractiveState::None;
    PageDidChangeHandler pageDidChangeHandler_;
    std::shared_ptr<platform::ui::StackView> contentView_;
    std::vector<std::shared_ptr<platform::ui::View>> pagingDots_;
};
