/*
 * Builds the demo's windows with the toolkit and reports their geometry as JSON. build() puts up
 * the shields first, then the setup window one level above them, with a table fed by a fixed list
 * of networks. The button actions only print a line, except that Continue also disables the
 * controls for a while. describe() reads the setup window and the pane, so build() must have run
 * before it.
 */
#include "DemoScene.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

using namespace platform::ui;

namespace {

// The setup window's level; the shields take one less, 9, which keeps them beneath it.
constexpr int kSetupLevel = 10;

// A borderless window that takes the keyboard, as the setup window does.
class KeyableWindow : public Window {
public:
    using Window::Window;
    bool canBecomeKey() const override { return true; }
};

}  // namespace

// Supplies the table's rows and hears about its selection: the scene passes one shared object as
// both data source and delegate, and keeps it in networks_.
class NetworkList : public TableDataSource, public TableDelegate {
public:
    // Must match the number of names in objectValue(), which also wraps the row by 12.
    long numberOfRows(TableView&) override { return 12; }
    platform::Value objectValue(TableView&, const TableColumn*, long row) override {
        static const char* names[] = {"Home", "Office", "Cafe Corner", "Library", "Guest", "Studio",
                                      "Workshop", "Garden", "Attic", "Harbour", "Station", "Lighthouse"};
        // Rows 0, 3, 6 and 9 get the suffix: "Home" and "Library" show as secured, "Office" does
        // not.
        return std::string(names[row % 12]) + (row % 3 == 0 ? "  \u2022 secured" : "");
    }
    void selectionDidChange(TableView& table) override { std::printf("selected row %ld\n", table.selectedRow()); }
};

DemoScene::DemoScene(Application& app) : app_(app), networks_(std::make_shared<NetworkList>()) {}
DemoScene::~DemoScene() = default;

void DemoScene::build() {
    makeShields();
    makeSetupWindow();
}

void DemoScene::makeShields() {
    int n = 1;
    for (const auto& screen : app_.screens()) {
        auto shield = std::make_shared<Window>(screen->frame(), Borderless);
        shield->level.set(kSetupLevel - 1);
        shield->backgroundColor.set(Color::grey(21.0 / 255.0));
        // Numbered from 1 in the order of screens(), so the first screen's window is "Shield 1".
        shield->accessibilityIdentifier.set(fmt::format("Shield {}", n++));
        shield->accessibilityElement.set(false);
        shield->orderFront();
        shields_.push_back(shield);
    }
}

void DemoScene::makeSetupWindow() {
    setupWindow_ = std::make_shared<KeyableWindow>(Rect{0, 0, 800, 600}, Borderless);
    setupWindow_->level.set(kSetupLevel);
    // The window itself is clear, so what lies behind it shows outside the rounded corners; the
    // visible background is painted by the content layer, which also clips its subviews to the
    // corner radius.
    setupWindow_->opaque.set(false);
    setupWindow_->backgroundColor.set(Color::clear());
    setupWindow_->accessibilityIdentifier.set("DemoPane");
    auto content = setupWindow_->sharedContentView();
    content->layer().cornerRadius.set(26.0);
    content->layer().continuousCorners.set(true);
    content->layer().masksToBounds.set(true);
    content->layer().backgroundColor.set(Color::system(SystemColor::WindowBackground));

    container_ = std::make_shared<OnboardingTemplateContainer>("Continue", "Set Up Later", "Cancel");
    auto root = container_->sharedView();
    content->addSubview(root);
    // Ties the container's view to the content view's edges, so it follows the window's size
    // instead of needing a frame of its own.
    LayoutConstraint::activate(edgesPinned(root, content));
    container_->primaryButton().accessibilityIdentifier.set("Next Button");
    container_->backButton().accessibilityIdentifier.set("Previous Button");
    container_->secondaryButton().accessibilityIdentifier.set("Alternate Button");
    container_->cancelButton().accessibilityIdentifier.set("Cancel Button");

    pane_ = std::make_shared<OnboardingTemplateView>("Choose a Network",
                                                     "Select a network to connect this computer to the internet.");
    pane_->setIconSymbol("wifi");
    pane_->topImageTint.set(app_.accentColor());
    pane_->setPrivacyLinkIdentifiers({"corvane.onboarding.network"});
    pane_->setLinkButton("Learn More", [](Control&) { std::printf("Learn More\n"); });

    table_ = std::make_shared<TableView>();
    table_->accessibilityIdentifier.set("Networks");
    table_->setDataSource(networks_);
    table_->setDelegate(networks_);
    table_->reloadData();
    auto scroll = std::make_shared<ScrollView>();
    scroll->setDocumentView(table_);
    pane_->setContentView(scroll);
    container_->showTemplateView(pane_);

    // The actions hold the container weakly, so neither a stored action nor the delayed block
    // keeps it alive. Once it is gone, lock() answers null and they do nothing.
    std::weak_ptr<OnboardingTemplateContainer> weak = container_;
    container_->primaryButton().setAction([weak](Control&) {
        auto c = weak.lock();
        if (!c) return;
        std::printf("Continue\n");
        c->disableControls(std::string("Joining network\u2026"));
        // Nothing is really joined: the controls come back after 1.5 seconds, on the main queue.
        // The container is looked up again then because it may have gone during the wait.
        platform::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(1500), [weak] {
            if (auto again = weak.lock()) again->setControlsEnabled(true);
        });
    });
    container_->backButton().setAction([](Control&) { std::printf("Back\n"); });
    container_->secondaryButton().setAction([](Control&) { std::printf("Set Up Later\n"); });
    container_->cancelButton().setAction([](Control&) { std::printf("Cancel\n"); });

    setupWindow_->layoutIfNeeded();
    setupWindow_->center();
    setupWindow_->makeKeyAndOrderFront();
}

std::string DemoScene::describe() const {
    // Runs a display cycle before any frame is read, so a call to this const method does make the
    // application do work.
    app_.runDisplayCycle();
    nlohmann::json out;
    out["screens"] = nlohmann::json::array();
    for (const auto& s : app_.screens()) {
        const Rect f = s->frame();
        out["screens"].push_back({{"name", s->name()}, {"x", f.minX()}, {"y", f.minY()}, {"width", f.width()}, {"height", f.height()}});
    }
    const Rect w = setupWindow_->frame();
    out["window"] = {{"x", w.minX()}, {"y", w.minY()}, {"width", w.width()}, {"height", w.height()}};
    const Rect title = pane_->titleLabel().frameInWindow();
    // The title's frame is relative to the window, so the window's origin is added: with the
    // window at x 560 and the title at x 100 inside it, the reported x is 660. The size needs no
    // such shift.
    out["title"] = {{"text", pane_->title()}, {"x", w.minX() + title.minX()}, {"y", w.minY() + title.minY()},
                    {"width", title.width()}, {"height", title.height()}};
    const Screen* main = app_.mainScreen();
    // Without a main screen the key is still written, with an empty name.
    out["mainScreen"] = main ? main->name() : std::string();
    return out.dump(2);
}
