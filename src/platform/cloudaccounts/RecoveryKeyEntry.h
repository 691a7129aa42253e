#pragma once
// The platform's entry of an account's recovery key, drawn with our toolkit:
// one secure field; Continue (or Return) hands the key to the delegate,
// which answers whether it was accepted. A key not accepted is cleared with
// a note. Cancel gives up. Main thread; the key leaves the field only as a
// Secret.

#include "platform/cloudaccounts/DataProtectionAssistant.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/Subscription.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform::ui {
class Button;
class SecureTextField;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

namespace platform::cloudaccounts {

class RecoveryKeyEntry {
public:
    using Validation = std::function<void(bool accepted, std::optional<Error> error)>;
    struct Delegate {
        std::function<void(Secret key, Validation completion)> validateRecoveryKey;
        std::function<void()> userCancelledRecoveryKeyEntry;
    };
    static constexpr const char* kKeyField = "RecoveryKeyField";
    static constexpr const char* kResultLabel = "RecoveryKeyResult";
    static constexpr const char* kCancelButton = "RecoveryKeyCancel";

    RecoveryKeyEntry(Delegate delegate, DataProtectionAssistant assistant);
    ~RecoveryKeyEntry();

    std::shared_ptr<ui::View> view();
    void startRecoveryKeyFlow();

private:
    void build();
    void validate();

    Delegate delegate_;
    DataProtectionAssistant assistant_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<ui::StackView> view_;
    std::shared_ptr<ui::SecureTextField> keyField_;
    std::shared_ptr<ui::TextField> resultLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    ui::Subscription typing_;
};

}  // namespace platform::cloudaccounts
