/*
 * Shows a controller's window as a sheet on a parent window and keeps the controller alive
 * meanwhile. Both forms of showForWindow() go through begin(), which enters the controller in a
 * process-wide set, and endSheetWithReturnCode() takes it out again. A caller may therefore drop
 * its own pointer once the sheet is shown. The set has no lock: showing and ending assert the main
 * thread instead.
 */
#include "app/panes/PelwickSheetController.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Window.h"

#include <memory>
#include <set>

namespace {

// The sheets shown now, held strongly; made on first use and never replaced.
std::set<std::shared_ptr<PelwickSheetController>>& shownSheets() {
    // Never deleted, so no controller is destroyed from here while the process tears down its
    // statics.
    static auto* sheets = new std::set<std::shared_ptr<PelwickSheetController>>();
    return *sheets;
}

}  // namespace

PelwickSheetController::PelwickSheetController(std::string interfaceName)
    : platform::ui::WindowController(std::move(interfaceName)) {}

PelwickSheetController::~PelwickSheetController() = default;

void PelwickSheetController::showForWindow(platform::ui::Window& parent) {
    // The handler holds the controller weakly, so it adds no owner. If the controller is gone when
    // the sheet ends, sheetDidEnd() is not called.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    begin(parent, [weak](long returnCode) {
        auto self = std::static_pointer_cast<PelwickSheetController>(weak.lock());
        if (!self) return;
        if (auto* sheet = self->window()) self->sheetDidEnd(*sheet, static_cast<int>(returnCode), nullptr);
    });
}

void PelwickSheetController::showForWindow(platform::ui::Window& parent, TerminationHandler handler) {
    begin(parent, std::move(handler));
}

void PelwickSheetController::begin(platform::ui::Window& parent, TerminationHandler handler) {
    platform::assertMainThread("PelwickSheetController::showForWindow");
    auto self = std::static_pointer_cast<PelwickSheetController>(weak_from_this().lock());
    if (self) shownSheets().insert(self);
    auto sheet = sharedWindow();
    if (!sheet) return;
    parent.beginSheet(std::move(sheet), std::move(handler));
}

void PelwickSheetController::endSheet() { endSheetWithReturnCode(0); }

void PelwickSheetController::endSheetWithReturnCode(long returnCode) {
    platform::assertMainThread("PelwickSheetController::endSheetWithReturnCode");
    // Kept alive until the end of this call, whatever the set held.
    auto keep = std::static_pointer_cast<PelwickSheetController>(weak_from_this().lock());
    // The sheet ends before the controller leaves the set, so a handler run inside this call still
    // finds it shown. Without a sheet parent there is nothing to end, but the entry is still
    // erased.
    if (auto* sheet = window(); sheet && sheet->sheetParent()) sheet->sheetParent()->endSheet(*sheet, returnCode);
    if (keep) shownSheets().erase(keep);
}

// Does nothing by default. It is reached from the showForWindow() form without a handler; a
// caller's own handler replaces it.
void PelwickSheetController::sheetDidEnd(platform::ui::Window&, int, void*) {}

std::size_t PelwickSheetController::shownSheetCount() { return shownSheets().size(); }

bool PelwickSheetController::isShown(const PelwickSheetController& sheet) {
    for (const auto& shown : shownSheets()) {
        if (shown.get() == &sheet) return true;
    }
    return false;
}
