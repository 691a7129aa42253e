/*
 * Answers whether the summary offer is shown and hands out its view model, reading the voice facts
 * anew on each call, so a changed file takes effect without a restart. Experience 0 is the one it
 * knows.
 */
#include "platform/voice/NotificationSummaryOnboarding.h"

#include "platform/log/Log.h"
#include "platform/voice/VoiceServiceFile.h"

#include <fmt/format.h>

namespace platform::voice {

void SummaryOnboardingViewModel::saveOutcome(std::int64_t outcome) {
    outcome_.store(outcome);
    static const log::Logger logger("corvane.notifications", "onboarding");
    logger.write(log::Level::Default, fmt::format("Notification summary outcome {} saved for {}", outcome, name_));
}

bool NotificationSummaryOnboarding::shouldShowExperience(std::int64_t experience, std::int64_t) const {
    if (experience != 0) return false;
    const Value facts = VoiceServiceFile::facts();
    const Value* shown = facts.find("SummaryOfferShown");
    // A missing key means no offer. The pointer refers into the local facts, which must outlive
    // it.
    return shown && shown->truthValue();
}

std::shared_ptr<SummaryOnboardingViewModel> NotificationSummaryOnboarding::viewModelForExperience(
    std::int64_t experience) const {
    if (experience != 0) return nullptr;
    const Value facts = VoiceServiceFile::facts();
    std::string name = "summaries";
    // A missing or non-string name keeps "summaries", while an empty string given in the file
    // means there is no model.
    if (const Value* given = facts.find("SummaryViewModel"); given && given->stringValue()) name = *given->stringValue();
    if (name.empty()) return nullptr;
    return std::make_shared<SummaryOnboardingViewModel>(name);
}

}  // namespace platform::voice
