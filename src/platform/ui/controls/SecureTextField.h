#pragma once
// A password field. Its text is a Secret: it never appears in the
// accessibility tree (no value, and a name only from the label or the
// placeholder), in descriptions or in log lines; what is shown is one bullet
// per character.

#include "platform/foundation/Secret.h"
#include "platform/ui/controls/Control.h"

#include <string>

namespace platform::ui {

class SecureTextField : public Control {
public:
    SecureTextField();

    Property<std::string> placeholder;
    Property<bool> editable;

    const Secret& secret() const { return secret_; }
    void setSecret(Secret secret);
    void clear() { setSecret(Secret()); }
    // Characters (not bytes) in the field.
    std::size_t length() const;
    bool isEmpty() const { return secret_.empty(); }

    Signal<> textDidChange;
    void userDidEdit(Secret secret);

    Size intrinsicContentSize() const override;
    bool acceptsFirstResponder() const override { return editable() && isEffectivelyEnabled(); }
    bool keyDown(const Event& event) override;
    std::string accessibilityValue() const override { return {}; }
    std::string accessibilityName() const override;
    std::string displayedText() const override;
    std::string kindName() const override { return "SecureTextField"; }
    std::string description() const override;

private:
    Secret secret_;
};

}  // namespace platform::ui
