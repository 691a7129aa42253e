#pragma once
// The base class of the small secondary windows that panes attach to the
// setup window as sheets. A shown sheet keeps itself alive in a class-wide
// set until it is ended, so the pane need not hold it. Main thread only.
//
// Make sheets with std::make_shared: showing one needs a shared owner.

#include "platform/ui/WindowController.h"

#include <cstddef>
#include <functional>
#include <string>

namespace platform::ui {
class Window;
}

class PelwickSheetController : public platform::ui::WindowController {
public:
    using TerminationHandler = std::function<void(long returnCode)>;

    // `interfaceName` names the sheet's window builder.
    explicit PelwickSheetController(std::string interfaceName = {});
    ~PelwickSheetController() override;

    // Begins the sheet on `parent`; when it ends, sheetDidEnd() is called.
    void showForWindow(platform::ui::Window& parent);
    // Begins the sheet; when it ends, `handler` gets the return code and
    // sheetDidEnd() is not called.
    void showForWindow(platform::ui::Window& parent, TerminationHandler handler);
    // Ends the sheet with 0.
    void endSheet();
    // Ends the sheet with `returnCode` (running the end action chosen when it
    // was shown) and lets it go.
    void endSheetWithReturnCode(long returnCode);

    // The sheets shown now and not yet ended.
    static std::size_t shownSheetCount();
    static bool isShown(const PelwickSheetController& sheet);

protected:
    // For subclasses; the context is always null.
    virtual void sheetDidEnd(platform::ui::Window& sheet, int returnCode, void* contextInfo);

private:
    void begin(platform::ui::Window& parent, TerminationHandler handler);
};
