/*
 * Maps each quick-item row to a cell in two steps, where the row's node type gives an identifier
 * and the identifier alone then decides which view is built, so the strings in both methods must
 * match.
 */
#include "migration/customize/MigrationCustomizeQuickItemTableDelegate.h"

#include "migration/customize/CustomizeTablesByteCountFormatter.h"
#include "migration/customize/MigrationCustomizeEditCellView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

std::string MigrationCustomizeQuickItemTableDelegate::viewIdenfierForTableView(ui::TableView&, long row) {
    const auto& rows = backingData();
    // The vector's operator[] does not check its index, so a row of -1, or one equal to the row
    // count, is answered here.
    if (row < 0 || row >= static_cast<long>(rows.size())) return "StandardCell";
    return rows[static_cast<std::size_t>(row)]->type() == platform::migration::CustomizationNode::kTypeEditItem
               ? "EditCell"
               : "StandardCell";
}

std::shared_ptr<ui::View> MigrationCustomizeQuickItemTableDelegate::makeNewCellViewWithIdentifier(
    const std::string& identifier, ui::TableView&, const Row& row) {
    if (identifier == "EditCell") {
        auto cell = std::make_shared<MigrationCustomizeEditCellView>(row);
        // Yields null once the page has gone, because the delegate does not keep it alive.
        cell->setController(controller_.lock());
        return cell;
    }
    auto cell = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    cell->spacing.set(8);
    cell->addArrangedSubview(ui::TextField::label(row->name()));
    cell->addArrangedSubview(
        ui::TextField::label(CustomizeTablesByteCountFormatter().stringForObjectValue(platform::Value(row->size()))));
    return cell;
}
