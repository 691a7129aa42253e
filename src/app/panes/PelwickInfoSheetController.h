#pragma once
// A ready-made sheet that shows a rich-text document of the application's
// resources in a scrolling view with an OK button. Links in the document are
// shown as plain text: the sheet follows nothing.

#include "app/panes/PelwickSheetController.h"
#include "platform/ui/text/StyledText.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::ui {
class ScrollView;
}

class PelwickInfoSheetController : public PelwickSheetController {
public:
    static constexpr const char* kInterfaceName = "PelwickInfoSheet";

    // The document "<name>.rtf" of the application's resources.
    explicit PelwickInfoSheetController(const std::string& rtfResource);
    // The document "<name>.rtf" in `bundle` (a folder). A document that is
    // missing or cannot be read leaves the content empty.
    PelwickInfoSheetController(const std::string& rtfResource, const std::filesystem::path& bundle);

    const platform::ui::StyledText& content() const { return content_; }
    std::shared_ptr<platform::ui::ScrollView> scrollView() const { return scrollView_; }
    void setScrollView(std::shared_ptr<platform::ui::ScrollView> view) { scrollView_ = std::move(view); }

    // The OK button's action.
    void pressedOK();

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    platform::ui::StyledText content_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
};
