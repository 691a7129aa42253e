/*
 * Builds the login window's status bar from seven items and keeps its clock current. The
 * constructor makes each item's view, as a text label, a catalogue symbol or a drawing made here;
 * loadView() supplies an empty stack, and viewDidLoad() fills it and starts the timer. The clock
 * label is shared between the time item and the controller, so setting its text in refreshClock()
 * changes what the bar shows. The battery text is read once, during construction.
 */
#include "platform/loginwindow/StatusBarController.h"

#include "platform/dispatch/Timer.h"
#include "platform/fs/Root.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace platform::loginwindow {

namespace {

using namespace std::chrono_literals;

std::shared_ptr<ui::TextField> itemLabel(std::string text) {
    auto label = ui::TextField::label(std::move(text));
    label->font.set(ui::Font::menuBar());
    label->textColor.set(ui::Color::white());
    return label;
}

// Falls back to a text label when there is no current application or its catalogue lacks the
// symbol, so the item has a view in either case.
std::shared_ptr<ui::View> itemSymbol(const std::string& name, const std::string& fallbackText) {
    auto* app = ui::Application::current();
    auto symbol = app ? app->images().symbol(name, ui::Font::menuBar().size) : std::nullopt;
    if (!symbol) return itemLabel(fallbackText);
    auto view = std::make_shared<ui::ImageView>(*symbol);
    view->contentTintColor.set(ui::Color::white());
    return view;
}

// Symbols with no glyph in the interface font are drawn here, in white, at
// the menu bar's size: a font fallback would show an empty box.
std::shared_ptr<ui::View> drawnSymbol(const char* name, ui::Image::DrawHandler draw) {
    const double size = ui::Font::menuBar().size;
    return std::make_shared<ui::ImageView>(ui::Image::drawn({size, size}, std::move(draw), name));
}

// The information symbol: a ring with a lower-case "i" inside.
void drawInformation(ui::Canvas& canvas, const ui::Rect& rect) {
    // The smaller side is used so that the ring stays round in a rectangle that is not square.
    const double size = std::min(rect.size.width, rect.size.height);
    const ui::Rect ring{rect.origin.x + 1, rect.origin.y + 1, size - 2, size - 2};
    canvas.strokeOval(ring, ui::Color::white(), 1.2);
    const double stem = size * 0.12;
    // Half the stem's width is taken off the middle to centre it. With size 20 the stem is 2.4
    // wide and starts at x = 8.8.
    const double x = rect.origin.x + size / 2 - stem / 2;
    canvas.fill({x, rect.origin.y + size * 0.42, stem, size * 0.34}, ui::Color::white());
    // The dot, a square as wide as the stem. With size 20 it spans y 4.8 to 7.2 and the stem 8.4
    // to 15.2, which leaves a gap of 1.2 between them.
    canvas.fill({x, rect.origin.y + size * 0.24, stem, stem}, ui::Color::white());
}

// The screen-sharing symbol: two overlapping screens.
void drawScreenSharing(ui::Canvas& canvas, const ui::Rect& rect) {
    const double size = std::min(rect.size.width, rect.size.height);
    const double side = size * 0.62;
    canvas.strokeRoundedRect({rect.origin.x + 1, rect.origin.y + 1, side, side * 0.8}, 1.5, 1.5, ui::Color::white(), 1.2);
    // Placed from the far corner, one point inside it. With size 20 each screen is 12.4 by 9.92;
    // the first starts at (1, 1) and this one at (6.6, 9.08), so they overlap by 6.8 across and
    // 1.84 down.
    canvas.strokeRoundedRect({rect.origin.x + size - 1 - side, rect.origin.y + size - 1 - side * 0.8, side, side * 0.8},
                             1.5, 1.5, ui::Color::white(), 1.2);
}

// The charge of the first battery the kernel reports, as "NN%"; empty
// without a battery.
std::string batteryText() {
    std::ifstream in(fs::underRoot("/sys/class/power_supply/BAT0/capacity"));
    int percent = -1;
    // A file that is missing or holds no number fails the extraction, and a value outside 0 to 100
    // is dropped too. "87" becomes "87%".
    if (!(in >> percent) || percent < 0 || percent > 100) return {};
    return std::to_string(percent) + "%";
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    // Hours run from 00 to 23 with leading zeros, as in "09:05", so five characters and the final
    // NUL fit the buffer easily.
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace

// Members are initialised in the order the class declares them. clockLabel_ must stay declared
// before time_, which takes the same label as its view.
StatusBarController::StatusBarController()
    : enabled(true),
      clockLabel_(itemLabel(localTimeText())),
      safeBoot_(std::make_unique<StatusItemController>("StatusSafeBoot", itemLabel("Safe Boot"))),
      screenSharing_(std::make_unique<StatusItemController>("StatusScreenSharing",
                                                            drawnSymbol("StatusScreenSharingSymbol", &drawScreenSharing))),
      battery_(std::make_unique<StatusItemController>("StatusBattery", itemLabel(batteryText()))),
      time_(std::make_unique<StatusItemController>("StatusTime", clockLabel_)),
      networkStatus_(std::make_unique<StatusItemController>("StatusNetwork", itemSymbol("wifi", "\u2301"))),
      information_(std::make_unique<StatusItemController>("StatusInformation",
                                                          drawnSymbol("StatusInformationSymbol", &drawInformation))),
      inputMethod_(std::make_unique<StatusItemController>("StatusInputMethod", itemLabel("ABC"))) {}

StatusBarController::~StatusBarController() {
    if (clockTimer_) clockTimer_->invalidate();
}

// The pointers are borrowed and valid only while the bar lives. Their order is the order in which
// viewDidLoad() adds the views.
std::vector<StatusItemController*> StatusBarController::items() const {
    return {safeBoot_.get(),      screenSharing_.get(), battery_.get(),    time_.get(),
            networkStatus_.get(), information_.get(),   inputMethod_.get()};
}

std::shared_ptr<ui::View> StatusBarController::loadView() {
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    stack->distribution.set(ui::StackDistribution::GravityAreas);
    stack->alignment.set(ui::StackAlignment::Center);
    stack->spacing.set(kItemSpacing);
    stack->accessibilityIdentifier.set("StatusBar");
    return stack;
}

void StatusBarController::viewDidLoad() {
    auto* stack = dynamic_cast<ui::StackView*>(&view());
    // If the view is not a stack view, no items are added and the clock timer is not started.
    if (!stack) return;
    for (auto* item : items()) stack->addView(item->sharedView(), ui::StackGravity::Trailing);
    // The timer's callback holds the bar weakly, since a strong pointer would let the repeating
    // timer keep the bar alive. At 30 seconds a new minute shows up to about half a minute late.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    clockTimer_ = Timer::schedule(30s, true, [weak](Timer&) {
        if (auto strong = std::static_pointer_cast<StatusBarController>(weak.lock())) strong->refreshClock();
    });
}

void StatusBarController::refreshClock() { clockLabel_->stringValue.set(localTimeText()); }

}  // namespace platform::loginwindow
