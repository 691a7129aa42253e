#pragma once
// The pane that hosts the age-range safety-settings flow: the flow's
// presenter draws the template and drives Continue through this pane; the
// pane never keeps a template of its own and refuses one from outside.
//
// Made by make() (the presenter holds the pane weakly as its host). Main
// thread.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/safety/SafetySettings.h"

#include <memory>

class SafetySettingsViewController : public HXSecondPartyHostViewController,
                                     public platform::safety::SafetySettingsHost {
public:
    static constexpr const char* kIdentifier = "Safety Settings";

    static std::shared_ptr<SafetySettingsViewController> make(
        std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter);
    explicit SafetySettingsViewController(std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter);

    const std::shared_ptr<platform::safety::SafetySettingsPresenter>& presenter() const { return presenter_; }

    // The presenter's current template, asked afresh at every request.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView> templateView) override;

    // SafetySettingsHost (and the hosted-screen contract).
    void setAssistantNextButtonTitle(const std::string& title) override;
    void setAssistantNextButtonAction(ButtonAction action) override;
    void secondPartySetupComplete() override;
    void secondPartyHasNewTemplate() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter_;
};
