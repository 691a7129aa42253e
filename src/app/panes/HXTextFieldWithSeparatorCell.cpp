/*
 * Decides while a table cell is drawn whether its row is a separator and, if so, paints a line one
 * unit high across the table. The row under the cell's origin indexes the list that a process-wide
 * callback supplies, so the entries must stand in the order of the table's rows. A test that fails
 * answers false before anything is drawn.
 */
#include "app/panes/HXTextFieldWithSeparatorCell.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/controls/TableView.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

HXTextFieldWithSeparatorCell::NetworkListSource& source() {
    static HXTextFieldWithSeparatorCell::NetworkListSource list;
    return list;
}

}  // namespace

void HXTextFieldWithSeparatorCell::setNetworkListSource(NetworkListSource list) {
    std::lock_guard lock(sourceMutex());
    source() = std::move(list);
}

bool HXTextFieldWithSeparatorCell::drawSeparatorIfNeeded(platform::ui::Canvas& canvas,
                                                          const platform::ui::Rect& cellFrame,
                                                          platform::ui::View& inView) const {
    auto* table = dynamic_cast<platform::ui::TableView*>(&inView);
    if (!table || table->numberOfRows() < 2) return false;
    const long row = table->rowAt(cellFrame.origin);
    NetworkListSource list;
    {
        // Only the copy is made under the lock. The source runs after it is released, so it may
        // itself call setNetworkListSource() without a deadlock.
        std::lock_guard lock(sourceMutex());
        list = source();
    }
    if (!list || row < 0) return false;
    const platform::Value networks = list();
    const auto* entries = networks.arrayValue();
    if (!entries || static_cast<std::size_t>(row) >= entries->size()) return false;
    const platform::Value* separator = (*entries)[static_cast<std::size_t>(row)].find(kSeparatorKey);
    if (!separator || !separator->boolValue().value_or(false)) return false;
    // Rounding down puts the line on a whole coordinate: a cell from 40 with height 17 has its
    // middle at 48.5, and the line starts at 48.
    const double y = std::floor(cellFrame.minY() + cellFrame.height() / 2);
    canvas.fill(platform::ui::Rect{0, y, table->frame().width(), 1},
                platform::ui::Color::system(platform::ui::SystemColor::QuaternaryLabel));
    return true;
}
