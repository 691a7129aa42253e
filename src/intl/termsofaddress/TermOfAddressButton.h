/*
 * Pairs a radio-type button with its own copy of the inflection it stands for, so that one click
 * action shared by several buttons can read the choice from whichever button sent it.
 */
#pragma once
// A radio button of the terms-of-address pane, standing for one inflection.

#include "platform/locale/GrammaticalInflection.h"
#include "platform/ui/controls/Button.h"

class TermOfAddressButton : public platform::ui::Button {
public:
    TermOfAddressButton() { buttonType.set(platform::ui::ButtonType::Radio); }

    const platform::locale::GrammaticalInflection& associatedInflection() const { return associatedInflection_; }
    void setAssociatedInflection(platform::locale::GrammaticalInflection inflection) {
        associatedInflection_ = std::move(inflection);
    }

private:
    platform::locale::GrammaticalInflection associatedInflection_;
};
