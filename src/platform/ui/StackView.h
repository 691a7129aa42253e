#pragma once
// Lays out its arranged subviews in a row or a column: each at its fitting
// (or fixed) size along the stack, separated by the spacing, aligned across
// it. With Fill distribution the first arranged view without a size of its
// own takes the space left over; with FillEqually all share it; with gravity
// areas the views of each area pack to the start, the middle or the end.
// Hidden arranged views take no space.

#include "platform/ui/View.h"

#include <map>
#include <vector>

namespace platform::ui {

enum class Orientation { Horizontal, Vertical };
// Across the stack: Leading is the top of a row and the left of a column.
enum class StackAlignment { Fill, Leading, Center, Trailing };
enum class StackDistribution { Fill, FillEqually, GravityAreas };
enum class StackGravity { Leading, Center, Trailing };

class StackView : public View {
public:
    explicit StackView(Orientation orientation = Orientation::Vertical);

    Property<Orientation> orientation;
    Property<double> spacing;
    Property<StackAlignment> alignment;
    Property<StackDistribution> distribution;
    Property<EdgeInsets> edgeInsets;

    void addArrangedSubview(std::shared_ptr<View> view);
    void insertArrangedSubview(std::shared_ptr<View> view, std::size_t index);
    void removeArrangedSubview(View& view);
    std::vector<View*> arrangedSubviews() const;
    // Gravity areas (switches the distribution to GravityAreas).
    void addView(std::shared_ptr<View> view, StackGravity gravity);
    void insertView(std::shared_ptr<View> view, std::size_t index, StackGravity gravity);
    std::vector<View*> views(StackGravity gravity) const;
    void setCustomSpacing(double spacing, const View& after);

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size proposal) const override;
    void layout() override;
    std::string kindName() const override { return "StackView"; }

private:
    struct Entry {
        std::weak_ptr<View> view;
        StackGravity gravity = StackGravity::Leading;
    };
    std::vector<std::pair<View*, StackGravity>> visibleEntries() const;
    double gapAfter(const View* view) const;
    Size naturalSize(const View& view, double crossProposal) const;
    Size contentSize(double crossAvailable) const;

    std::vector<Entry> entries_;
    std::map<const View*, double> customSpacing_;
};

}  // namespace platform::ui
