#pragma once
// The migration entry pane: how the person wants to bring information to
// this computer: from another computer of ours (or its backup, a disk or a
// share), from a Windows PC, by setting up with a nearby phone, or not now.
// The pane only shows the choice; MigrationEntryFlowItem reads it when the
// pane is left. Every time the pane appears the first choice is selected.
//
// Main thread only. The flow item builds the pane once and keeps it.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"

#include <memory>

namespace platform::ui {
class RadioGroup;
class TextField;
class View;
}  // namespace platform::ui

class MigrationEntryViewController : public PelwickViewController {
public:
    static constexpr const char* kInterfaceName = "MigrationEntryView";
    static constexpr const char* kPaneIdentifier = "MigrationEntry";
    static constexpr const char* kChoiceIdentifier = "MigrationChoice";

    // The choices, in the order shown.
    enum class Choice { FromKivo = 0, FromWindows = 1, WithFonira = 2, NotNow = 3, None = -1 };

    MigrationEntryViewController();

    // The selected radio; None when none is.
    Choice selectedChoice() const;
    // Shows a failure to make the installer's account; the pane stays.
    void showEntryAlert(PelwickErrorAlertDictionary dictionary);

    // The pane contract: it always lets the person move; the flow item decides.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void backwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void alternatePaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void cancelPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::ui::View> buildInterface();

    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;
    std::shared_ptr<platform::ui::TextField> migrationChoiceText_;
    std::shared_ptr<platform::ui::RadioGroup> choices_;
};
