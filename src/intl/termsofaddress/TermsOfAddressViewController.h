#pragma once
// The terms-of-address pane: one radio button per preset inflection of the
// person's language, each with its description and an exemplar word. Each
// appearance starts with no button on and Continue disabled, so the person
// picks a form or chooses to set it up later (Cancel, "Set Up Later").
//
// Made with make() by its flow item and reused. The choice is read on the
// main thread (validatedInflection()).

#include "app/panes/PelwickViewController.h"
#include "platform/locale/GrammaticalInflection.h"
#include "platform/locale/InflectionService.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::ui {
class StackView;
}
class TermOfAddressButton;

class TermsOfAddressViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "TermsOfAddress";
    static constexpr const char* kInterfaceName = "TermsOfAddressView";
    // A button's accessibility identifier is this prefix and the preset's identifier.
    static constexpr const char* kButtonIdentifierPrefix = "TermOfAddress.";

    static std::shared_ptr<TermsOfAddressViewController> make(
        std::shared_ptr<const platform::locale::InflectionService> inflections);

    platform::locale::GrammaticalInflection validatedInflection() const;
    void setValidatedInflectionFromUserSelection(TermOfAddressButton& sender);

    std::shared_ptr<platform::ui::StackView> radioButtonStack() const { return radioButtonStack_; }
    std::vector<std::shared_ptr<TermOfAddressButton>> radioButtons() const { return buttons_; }

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;

    explicit TermsOfAddressViewController(std::shared_ptr<const platform::locale::InflectionService> inflections);

protected:
    void viewDidLoad() override;

private:
    void completedPaneAcceptingChosenInflection(bool accepted, NavigationHandler& handler);
    std::shared_ptr<TermOfAddressButton> makeButton(const platform::locale::GrammaticalInflection& inflection);

    std::shared_ptr<const platform::locale::InflectionService> inflections_;
    mutable std::mutex mutex_;
    platform::locale::GrammaticalInflection validatedInflection_;
    std::shared_ptr<platform::ui::StackView> radioButtonStack_;
    std::vector<std::shared_ptr<TermOfAddressButton>> buttons_;
};
