/*
 * Plays the safety-settings flow from a property list: whether to present it, the screen it shows
 * and how it ends. The presenter builds its template once and hands the host a Continue action,
 * which leads to finish(); that tells the delegate the result and then lets the host move on.
 * Delegate and host are held weakly, and either may be gone by then.
 */
#include "platform/safety/SafetySettings.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::safety {
namespace {

std::optional<Value> facts() { return fs::readPropertyListFile(fs::underRoot(kSafetySettingsServiceFile)); }

// The result points into `file`, so callers keep the loaded file in a local while they use it.
const Value* fact(const std::optional<Value>& file, std::string_view key) { return file ? file->find(key) : nullptr; }

// The string under the key becomes the error's domain, always with code 1; an absent or empty
// string means no error.
std::optional<Error> errorFact(const std::optional<Value>& file, std::string_view key) {
    const Value* domain = fact(file, key);
    if (!domain || !domain->stringValue() || domain->stringValue()->empty()) return std::nullopt;
    return Error(*domain->stringValue(), 1);
}

const char* ageRangeText(long range) {
    switch (range) {
        case 1: return "under 13";
        case 2: return "13 to 17";
        case 3: return "18 or older";
        default: return "unknown";
    }
}

}  // namespace

long SafetySettingsContext::userAgeRange() const {
    const auto file = facts();
    const Value* range = fact(file, "AgeRange");
    const auto value = range ? range->integerValue() : std::nullopt;
    // Only a missing or non-integer value becomes 3. Another number, such as 7, is passed on and
    // shown as "unknown".
    return value ? static_cast<long>(*value) : 3;
}

void SafetySettingsPresenter::shouldPresent(const SafetySettingsContext&, Decision decision) {
    const auto file = facts();
    // An error wins over "Present". The decision runs once, before this method returns, with
    // either an answer or an error.
    if (auto error = errorFact(file, "DecisionError")) return decision(std::nullopt, std::move(error));
    const Value* present = fact(file, "Present");
    decision(present && present->truthValue(), std::nullopt);
}

std::shared_ptr<ui::OnboardingTemplateView> SafetySettingsPresenter::templateViewForContext(
    const SafetySettingsContext& context) {
    if (!template_) {
        // The presenter's own context comes before the argument. The text is fixed when the
        // template is made, so later changes to the age range do not show in it.
        const long range = context_ ? context_->userAgeRange() : context.userAgeRange();
        template_ = std::make_shared<ui::OnboardingTemplateView>(
            "Safety Settings", std::string("Age range: ") + ageRangeText(range) +
                                   ". Settings suited to this age range are applied when you continue.");
        template_->setIconSymbol("person.badge.shield.checkmark");
    }
    // Done at every call, even when the template already exists, so a host set later also gets its
    // button. The weak capture keeps the host's action from holding the presenter alive.
    if (auto host = host_.lock()) {
        std::weak_ptr<SafetySettingsPresenter> weak = weak_from_this();
        host->setAssistantNextButtonTitle("Continue");
        host->setAssistantNextButtonAction([weak] {
            if (auto self = weak.lock()) self->finish();
        });
    }
    return template_;
}

void SafetySettingsPresenter::finish() {
    // One reading serves both facts, so the error and the result cannot come from different states
    // of the file.
    const auto file = facts();
    if (auto delegate = delegate_.lock()) {
        if (auto error = errorFact(file, "FinishError")) {
            delegate->safetySettingsDidFinish(std::nullopt, std::move(error));
        } else {
            const Value* applied = fact(file, "Applied");
            delegate->safetySettingsDidFinish(SafetySettingsResult{applied && applied->truthValue()}, std::nullopt);
        }
    }
    // Outside the delegate's branch, so the host moves on after an error or without a delegate
    // too.
    if (auto host = host_.lock()) host->secondPartySetupComplete();
}

}  // namespace platform::safety
