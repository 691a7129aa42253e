#include "platform/loginwindow/StatusBarController.h"

#include "platform/dispatch/Timer.h"
#include "platform/fs/Root.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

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

std::shared_ptr<ui::View> itemSymbol(const std::string& name, const std::string& fallbackText) {
    auto* app = ui::Application::current();
    auto symbol = app ? app->images().symbol(name, ui::Font::menuBar().size) : std::nullopt;
    if (!symbol) return itemLabel(fallbackText);
    auto view = std::make_shared<ui::ImageView>(*symbol);
    view->contentTintColor.set(ui::Color::white());
    return view;
}

// The charge of the first battery the kernel reports, as "NN%"; empty
// without a battery.
std::string batteryText() {
    std::ifstream in(fs::underRoot("/sys/class/power_supply/BAT0/capacity"));
    int percent = -1;
    if (!(in >> percent) || percent < 0 || percent > 100) return {};
    return std::to_string(percent) + "%";
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace

StatusBarController::StatusBarController()
    : enabled(true),
      clockLabel_(itemLabel(localTimeText())),
      safeBoot_(std::make_unique<StatusItemController>("StatusSafeBoot", itemLabel("Safe Boot"))),
      screenSharing_(std::make_unique<StatusItemController>("StatusScreenSharing", itemLabel("\u29C9"))),
      battery_(std::make_unique<StatusItemController>("StatusBattery", itemLabel(batteryText()))),
      time_(std::make_unique<StatusItemController>("StatusTime", clockLabel_)),
      networkStatus_(std::make_unique<StatusItemController>("StatusNetwork", itemSymbol("wifi", "\u2301"))),
      information_(std::make_unique<StatusItemController>("StatusInformation", itemSymbol("info.circle", "i"))),
      inputMethod_(std::make_unique<StatusItemController>("StatusInputMethod", itemLabel("ABC"))) {}

StatusBarController::~StatusBarController() {
    if (clockTimer_) clockTimer_->invalidate();
}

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
    if (!stack) return;
    for (auto* item : items()) stack->addView(item->sharedView(), ui::StackGravity::Trailing);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    clockTimer_ = Timer::schedule(30s, true, [weak](Timer&) {
        if (auto strong = std::static_pointer_cast<StatusBarController>(weak.lock())) strong->refreshClock();
    });
}

void StatusBarController::refreshClock() { clockLabel_->stringValue.set(localTimeText()); }

}  // namespace platform::loginwindow
