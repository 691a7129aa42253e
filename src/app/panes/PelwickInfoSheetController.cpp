/*
 * Reads an RTF document into styled text in the constructor and later shows it in a sheet built in
 * code. loadWindow() puts the text into a read-only text view and keeps the scroll view around it,
 * which windowDidLoad() then shades and scrolls to the start. A document that fails to load is
 * logged at construction, and the sheet can still be shown, with no text. The OK button leads
 * through pressedOK() to the base class's endSheet().
 */
#include "app/panes/PelwickInfoSheetController.h"

#include "app/panes/HXLogManager.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/text/RtfReader.h"

#include <fstream>
#include <sstream>

namespace {

constexpr double kWidth = 560;
constexpr double kHeight = 420;
constexpr double kMargin = 20;

// Gives nullopt only when the file cannot be opened. An empty file gives an empty string, which
// still goes to the RTF reader.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PelwickInfoSheetController::PelwickInfoSheetController(const std::string& rtfResource)
    : PelwickInfoSheetController(rtfResource, platform::StringTable::resourceRoot()) {}

PelwickInfoSheetController::PelwickInfoSheetController(const std::string& rtfResource,
                                                       const std::filesystem::path& bundle)
    : PelwickSheetController(kInterfaceName) {
    // The caller passes the name without its extension: "Terms" is looked up as "Terms.rtf" in the
    // folder.
    const auto path = bundle / (rtfResource + ".rtf");
    const auto document = readFile(path);
    if (!document) {
        HXLOGF_AT("-[PelwickInfoSheetController initWithRTFResource:forBundle:]", "Missing document {}",
                  path.filename().string());
        return;
    }
    std::string error;
    auto text = platform::ui::RtfReader::read(*document, &error);
    if (!text) {
        HXLOGF_AT("-[PelwickInfoSheetController initWithRTFResource:forBundle:]", "Unreadable document {}: {}",
                  path.filename().string(), error);
        return;
    }
    // Links are stripped before the text is stored, so content() and the text view agree.
    content_ = text->strippingLinkedRuns();
}

std::shared_ptr<platform::ui::Window> PelwickInfoSheetController::loadWindow() {
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, kWidth, kHeight},
                                                         platform::ui::Titled);
    auto content = window->sharedContentView();
    auto scroll = std::make_shared<platform::ui::ScrollView>();
    scroll->accessibilityIdentifier.set("InfoSheetScrollView");
    auto document = std::make_shared<platform::ui::TextView>();
    document->setStyledText(content_);
    document->editable.set(false);
    document->accessibilityIdentifier.set("InfoSheetText");
    scroll->setDocumentView(document);
    // The button belongs to the window that this controller holds, so a strong pointer in its
    // action could keep them all alive in a cycle.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    auto ok = std::make_shared<platform::ui::Button>("OK", [weak](platform::ui::Control&) {
        if (auto self = std::static_pointer_cast<PelwickInfoSheetController>(weak.lock())) self->pressedOK();
    });
    ok->keyEquivalent.set("\r");
    ok->accessibilityIdentifier.set("InfoSheetOKButton");
    content->addSubview(scroll);
    content->addSubview(ok);
    // Trailing and bottom offsets are negative because they point inward: at a width of 560 the
    // scroll view runs from 20 to 540. Its bottom hangs on the button's top, so it takes the
    // height the button leaves.
    platform::ui::LayoutConstraint::activate({
        scroll->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        scroll->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        scroll->topAnchor().equalTo(content->topAnchor(), kMargin),
        scroll->bottomAnchor().equalTo(ok->topAnchor(), -kMargin),
        ok->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        ok->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
    });
    scrollView_ = scroll;
    return window;
}

void PelwickInfoSheetController::windowDidLoad() {
    // There is no scroll view before loadWindow() has run or after setScrollView() was given null.
    if (!scrollView_) return;
    platform::ui::EdgeShading shading;
    shading.top = true;
    shading.bottom = true;
    shading.left = false;
    shading.right = false;
    shading.dynamic = true;
    scrollView_->edgeShading.set(shading);
    // Layout runs before the scroll, so that the position is applied to views that already have
    // their sizes.
    scrollView_->layoutSubtreeIfNeeded();
    // The document's coordinates run downward: its start is at (0, 0).
    scrollView_->scrollToPoint({0, 0});
}

void PelwickInfoSheetController::pressedOK() { endSheet(); }
