/*
 * Shows a check box for each direct child of a node and writes each tick straight into the tree,
 * so OK only has to close the sheet. An opening first records the leaves that are off, then
 * rebuilds the boxes; Cancel walks the leaves again and undoes changes from that record. Box and
 * node follow each other: the box's action sets the node, and an observer on the node sets the
 * box.
 */
#include "migration/customize/MigrationCustomizeEditViewController.h"

#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/SheetButton.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

namespace ui = platform::ui;

namespace {
constexpr double kWidth = 420;
}

MigrationCustomizeEditViewController::MigrationCustomizeEditViewController() : PelwickSheetController(kInterfaceName) {}

std::shared_ptr<ui::Window> MigrationCustomizeEditViewController::buildWindow(ui::WindowController& owner) {
    auto* controller = dynamic_cast<MigrationCustomizeEditViewController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> MigrationCustomizeEditViewController::loadWindow() { return buildWindow(*this); }

std::shared_ptr<ui::Window> MigrationCustomizeEditViewController::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, CustomizeStrings::localized("EDIT_TITLE"));
    // The button actions lock this at press time, so a press after the controller is gone does
    // nothing. Without a shared_ptr owner weak_from_this is empty, and the buttons would never
    // act.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<MigrationCustomizeEditViewController>(weak.lock()); };
    items_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    items_->alignment.set(ui::StackAlignment::Leading);
    items_->spacing.set(6);
    items_->accessibilityIdentifier.set(kItemList);
    layout->column().addArrangedSubview(items_);
    layout->addButtons(makeSheetButton("OK_BUTTON", kOkButton,
                                       [self] {
                                           if (auto me = self()) me->pressedOk();
                                       }),
                       makeSheetButton("CANCEL_BUTTON", kCancelButton, [self] {
                           if (auto me = self()) me->pressedCancel();
                       }));
    fit_ = [layout] { layout->fitToContent(); };
    fit_();
    return layout->window();
}

void MigrationCustomizeEditViewController::showForTreeNode(std::shared_ptr<Node> node, ui::Window& overWindow) {
    // items_ is created in buildSheet, so showItems must not run without a window.
    if (!node || !window()) return;
    treeNode_ = std::move(node);
    nodesWhichWereOff_.clear();
    // Taken before the sheet can be used; a later record would hold the user's own changes as the
    // state Cancel returns to.
    recordNodesWhichAreOffInTree(treeNode_);
    sheetWindow_ = &overWindow;
    showItems();
    showForWindow(overWindow, [](long) {});
}

void MigrationCustomizeEditViewController::showItems() {
    // The controller is reused, so observers from the previous opening are dropped before their
    // boxes are taken out.
    itemWatches_.clear();
    for (auto* view : items_->arrangedSubviews()) {
        items_->removeArrangedSubview(*view);
        view->removeFromSuperview();
    }
    auto children = treeNode_->children();
    // A node without children gets one box for itself, so the sheet is not empty.
    if (children.empty()) children.push_back(treeNode_);
    for (const auto& child : children) {
        auto box = ui::Button::checkbox(child->name());
        std::weak_ptr<Node> weakChild = child;
        box->setAction([weakChild, raw = box.get()](ui::Control&) {
            if (auto node = weakChild.lock()) node->setUserSelected(raw->state() == ui::ControlState::On);
        });
        box->state.set(child->userSelected() ? ui::ControlState::On : ui::ControlState::Off);
        std::weak_ptr<ui::Button> weakBox = box;
        itemWatches_.push_back(child->userSelected.observe([weakBox](const bool& selected) {
            auto show = [weakBox, selected] {
                if (auto b = weakBox.lock()) b->state.set(selected ? ui::ControlState::On : ui::ControlState::Off);
            };
            // A selection may change off the main thread. The box is then set from the main queue,
            // and weakBox is locked only when that block runs, since the box may be gone by then.
            if (platform::RunLoop::isMainThread())
                show();
            else
                platform::DispatchQueue::main()->async(show);
        }));
        items_->addArrangedSubview(box);
    }
    if (fit_) fit_();
}

void MigrationCustomizeEditViewController::recordNodesWhichAreOffInTree(const std::shared_ptr<Node>& node) {
    if (node->isLeaf()) {
        if (!node->userSelected()) nodesWhichWereOff_.insert(node);
        return;
    }
    for (const auto& child : node->children()) recordNodesWhichAreOffInTree(child);
}

void MigrationCustomizeEditViewController::restoreNodeStates(const std::shared_ptr<Node>& node) {
    if (node->isLeaf()) {
        // With A on and B off at opening, the record is {B}. If the user swaps them, Cancel finds
        // A absent and switches it on, and finds B present and switches it off.
        node->setUserSelected(nodesWhichWereOff_.count(node) == 0);
        return;
    }
    for (const auto& child : node->children()) restoreNodeStates(child);
}

void MigrationCustomizeEditViewController::pressedOk() { dismissWindow(); }

void MigrationCustomizeEditViewController::pressedCancel() {
    // Must come before dismissWindow, which drops treeNode_, and before the clear, since an empty
    // record would switch each leaf on.
    if (treeNode_) restoreNodeStates(treeNode_);
    nodesWhichWereOff_.clear();
    dismissWindow();
}

void MigrationCustomizeEditViewController::dismissWindow() {
    if (isShown(*this)) endSheet();
    itemWatches_.clear();
    sheetWindow_ = nullptr;
    treeNode_.reset();
}
