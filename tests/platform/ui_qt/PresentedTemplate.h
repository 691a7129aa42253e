#pragma once
// What the presenter tests share: a setup-like window holding an onboarding
// template container and pane, shown through the Qt presenter, the widgets
// found by the toolkit's names, and a table data source of three rows.

#include "platform/ui/Window.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/testing/UITestDriver.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform::ui::qt {

struct Rows : TableDataSource {
    long numberOfRows(TableView&) override { return 3; }
    Value objectValue(TableView&, const TableColumn*, long row) override { return "Row " + std::to_string(row); }
};

struct PresentedTemplate : ::testing::Test {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    std::unique_ptr<QtPresenter> presenter = std::make_unique<QtPresenter>(driver.app());
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 800, 600}, Titled);
    std::shared_ptr<OnboardingTemplateContainer> container =
        std::make_shared<OnboardingTemplateContainer>("Continue", "Later", "Cancel");
    std::shared_ptr<OnboardingTemplateView> pane =
        std::make_shared<OnboardingTemplateView>("Create an Account", "Fill in your details.");

    QWidget* widget(const std::string& query) {
        View* v = driver.find(query);
        return v ? presenter->widgetFor(*v) : nullptr;
    }
    QAccessibleInterface* accessible(const std::string& query) {
        QWidget* w = widget(query);
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
};

}  // namespace platform::ui::qt
