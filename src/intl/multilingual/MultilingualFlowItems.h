#pragma once
// The summary, languages and dictation flow items (the keyboards item lives
// with its pane in intl/keyboards). Each makes its pane once, on first
// request, and keeps it for the run.

#include "intl/multilingual/MultilingualBaseFlowItem.h"

#include <mutex>

class MultilingualSetupController;
class MultilingualLanguageController;
class MultilingualDictationController;

// The summary: accept every proposal with Continue, or customise.
class MultilingualExpressFlowItem : public MultilingualBaseFlowItem {
public:
    using MultilingualBaseFlowItem::MultilingualBaseFlowItem;
    static HXFlowItemDescriptor descriptor();
    // Passed over on forward navigation: keeps `customized` while a nearby
    // device's languages may still need the keyboards pane, else clears it.
    static void flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    // What the nearby device's languages were last applied from; they are
    // applied again only when one of these changed.
    struct AppliedInputs {
        std::string locale;
        std::vector<std::string> languages;
        std::vector<std::string> order;
        bool requiresInputSelection = false;
        bool operator==(const AppliedInputs&) const = default;
    };
    void applyProximityLanguages(const std::vector<std::string>& languages);

    std::shared_ptr<MultilingualSetupController> pane_;
    std::mutex mutex_;
    std::optional<AppliedInputs> applied_;
};

class MultilingualLanguageFlowItem : public MultilingualBaseFlowItem {
public:
    using MultilingualBaseFlowItem::MultilingualBaseFlowItem;
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<MultilingualLanguageController> languageViewController();
    std::shared_ptr<MultilingualLanguageController> pane_;
};

class MultilingualDictationFlowItem : public MultilingualBaseFlowItem {
public:
    using MultilingualBaseFlowItem::MultilingualBaseFlowItem;
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<MultilingualDictationController> dictationViewController();
    std::shared_ptr<MultilingualDictationController> pane_;
};

// Whether a customising pane (languages, dictation) runs after the base
// decision said multilingual setup is needed.
bool customisingPaneRuns(bool hasProximityLanguages, bool customized, const char* proximityLogLine);
