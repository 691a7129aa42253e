#pragma once
// The flow item of the kind Country (first boot only): builds the country
// pane once and, when the person leaves it forward, commits the choice: the
// country model keeps it, analytics notes it, the country, locale and
// preferred languages are written for the machine and the setup user, the
// process takes the new languages, the other applications hear that the
// language preferences changed, and the multilingual model applies
// languages, input sources and dictation languages. When a nearby device
// drives enrollment instead, it moves on without committing anything. Back
// returns to the language chooser that ran before the program, when that is
// allowed.
//
// Threads: the completion is asked on a flow-controller thread. It reads the
// pane on the main thread without waiting for it, then does the writes (which
// wait for the daemon) on a background queue, and replies exactly once from
// there: nothing on the main thread ever waits.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>

class CountryController;
class CountryManager;
class HXDistributedNotificationPosting;
class SetupStateManager;

class CountryFlowItem : public HXFlowItem, public std::enable_shared_from_this<CountryFlowItem> {
public:
    static constexpr const char* kLanguagePreferencesChanged = "CorvaneLanguagePreferencesChangedNotification";

    static HXFlowItemDescriptor descriptor();
    // How the item tells the other processes (the composition root's bus
    // poster, once at launch); without one nothing is posted.
    static void setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster);

    CountryFlowItem(std::shared_ptr<SetupStateManager> state, std::shared_ptr<CountryManager> manager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<CountryController> pane();
    // A nearby device drives enrollment: the country choice is passed over.
    bool movesToProximityEnrollment() const;
    void commit(platform::Value selected, CompletionReply reply);

    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<CountryManager> manager_;
    std::shared_ptr<CountryController> pane_;
};
