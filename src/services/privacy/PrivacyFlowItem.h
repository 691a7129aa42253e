#pragma once
// The privacy notice step: shown to a user who has not seen it, or who saw
// an older version of the privacy content. Continue records in the per-user
// record that the user has seen it and which content version was shown;
// Back clears both, so the notice shows again when the person comes forward.
//
// The content version is that of the privacy content
// "corvane.onboarding.privacypane", read once on first use. Content that
// cannot be found counts as version 0, so the notice still runs once.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HXPerUserState;
class PrivacyController;

class PrivacyFlowItem : public HXFlowItem {
public:
    // The content version, or nothing when the content cannot be found.
    using ContentVersionReader = std::function<std::optional<std::uint64_t>()>;

    static HXFlowItemDescriptor descriptor();
    // The version of the privacy pane's content in our resources.
    static std::optional<std::uint64_t> platformContentVersion();

    explicit PrivacyFlowItem(HXPerUserState& perUserState, ContentVersionReader readVersion = &platformContentVersion);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    // The version the decision and the record use, read on first use.
    std::uint64_t bundleVersion();

private:
    HXPerUserState& perUserState_;
    ContentVersionReader readVersion_;
    std::mutex mutex_;
    std::optional<std::uint64_t> bundleVersion_;
    std::shared_ptr<PrivacyController> viewController_;
};
