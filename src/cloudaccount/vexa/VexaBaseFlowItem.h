#pragma once
// What the seven data-protection flow items share: the gate that decides
// from reachability, an earlier nearby-device sign-in, the cloud password or
// token, and the signed-in account whether data protection runs at all (each
// refusal but the last with one log line), and the enrollment status every
// item routes on. The items keep no state of their own: the status in the
// cloud-account state, rewritten by every pane that completes, decides which
// of the later kinds run. Built only with a per-user agent.
//
// needsToRun and flowItemCompleted run on the flow engine's tasks, never the
// main thread; each pane is made once, on first request.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXPrimaryType.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CirrantManager;
class HXUAProtocol;
class SetupStateManager;

class VexaBaseFlowItem : public HXFlowItem {
public:
    explicit VexaBaseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    // Cloud setup was not given up and the account is known.
    bool cirrantAccountReady() const;
    virtual bool shouldRunVexa();
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;

protected:
    // The kind's static answers, built by `make` only with an agent.
    template <typename Item>
    static HXFlowItemDescriptor descriptorFor(HXFlowItemKind kind) {
        return descriptorFor(kind, [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<Item>(state);
        });
    }
    static HXFlowItemDescriptor descriptorFor(HXFlowItemKind kind, HXFlowItemDescriptor::Constructor make);

    // The item's own condition on the current status.
    virtual bool runsForStatus(std::int64_t status) const = 0;
    std::int64_t status() const;
    // The pane in `slot`, made once, with the state object.
    template <typename Pane>
    std::shared_ptr<Pane> pane(std::shared_ptr<Pane>& slot) {
        std::lock_guard lock(paneMutex_);
        if (!slot) {
            slot = std::make_shared<Pane>();
            attach(*slot);
        }
        return slot;
    }

    std::shared_ptr<CirrantManager> cloudManager_;
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPrimaryType primaryType_;

private:
    void attach(class PelwickViewController& pane);
    std::mutex paneMutex_;
};
