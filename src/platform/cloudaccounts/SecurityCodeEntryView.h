#pragma once
// The platform's entry of the cloud security code, drawn with our toolkit:
// one secure field that takes the code as typed, digit by digit for a
// numeric code of a fixed length (kind 0: only digits are kept, and the code
// is complete at that length), any characters for the other kinds (1: a
// code of the user's choosing, 2: a generated code; complete on Return).
// The code never leaves the field but as a Secret. Main thread only.

#include "platform/foundation/Secret.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class SecureTextField;
class TextField;
}  // namespace platform::ui

namespace platform::cloudaccounts {

class SecurityCodeEntryView : public ui::View {
public:
    enum class Kind : std::int64_t { Numeric = 0, Plain = 1, Random = 2 };
    static constexpr const char* kFieldIdentifier = "SecurityCodeField";

    struct Delegate {
        std::function<void()> codeDidChange;
        // The code is complete (a numeric code reached its length, or Return).
        std::function<void()> didEnterCode;
    };

    // `length` counts only for a numeric code (6 when not given).
    SecurityCodeEntryView(Kind kind, std::optional<std::int64_t> length, std::string placeholder, Delegate delegate);

    Kind kind() const { return kind_; }
    std::size_t length() const { return length_; }
    const Secret& code() const;
    bool hasCode() const;
    void setEntryEnabled(bool enabled);
    // The code was not accepted: the field is emptied and says so.
    void showIncorrectCode(const std::string& note);
    ui::SecureTextField& field() { return *field_; }
    bool focus();

    std::string kindName() const override { return "SecurityCodeEntryView"; }
    void layout() override;
    ui::Size intrinsicContentSize() const override;

private:
    void edited();

    Kind kind_;
    std::size_t length_;
    Delegate delegate_;
    std::shared_ptr<ui::SecureTextField> field_;
    bool reported_ = false;
    ui::Subscription changed_;
};

}  // namespace platform::cloudaccounts
