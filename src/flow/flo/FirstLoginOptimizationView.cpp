/*
 * Builds the pane's controls once and hands them back in a plain struct, so that the caller can
 * keep the bar and the message and update them later. Both sit in a vertical stack centred in the
 * root view. The bar starts indeterminate and the message empty, which is the state before any
 * time is known.
 */
#include "flow/flo/FirstLoginOptimizationView.h"

#include "app/panes/PelwickStrings.h"
#include "flow/flo/FirstLoginOptimizationViewController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

FirstLoginOptimizationView FirstLoginOptimizationView::make() {
    FirstLoginOptimizationView view;
    view.root = std::make_shared<ui::View>();

    view.bar = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Bar);
    // With a range of 0 to 1 the bar takes fractions: a value of 0.25 fills a quarter of it.
    view.bar->minValue.set(0);
    view.bar->maxValue.set(1);
    view.bar->indeterminate.set(true);
    view.bar->displayedWhenStopped.set(true);
    view.bar->accessibilityIdentifier.set(FirstLoginOptimizationViewController::kProgressBar);
    view.bar->accessibilityLabel.set(PelwickStrings::localized("FLO_PROGRESS_LABEL"));

    view.message = ui::TextField::label(std::string());
    view.message->accessibilityIdentifier.set(FirstLoginOptimizationViewController::kProgressMessage);

    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->spacing.set(12);
    column->addArrangedSubview(view.bar);
    column->addArrangedSubview(view.message);
    view.root->addSubview(column);
    ui::LayoutConstraint::activate(ui::centred(column, view.root));
    // Centring fixes only the column's position. These two inequalities keep the root at least as
    // tall as the column.
    ui::LayoutConstraint::activate({column->topAnchor().greaterOrEqualTo(view.root->topAnchor()),
                                    view.root->bottomAnchor().greaterOrEqualTo(column->bottomAnchor())});
    ui::LayoutConstraint::activate({view.bar->widthAnchor().equalTo(360)});
    return view;
}
