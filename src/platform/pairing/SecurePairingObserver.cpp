/*
 * Reads the pairing state and its scripted changes from a property list once, then replays the
 * changes to a registered client on a global queue. forSetupApplication builds the observer, and
 * nothing is read again afterwards.
 */
#include "platform/pairing/SecurePairingObserver.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::pairing {

std::shared_ptr<SecurePairingObserver> SecurePairingObserver::forSetupApplication() {
    auto facts = fs::readPropertyListFile(fs::underRoot("/var/lib/arvenel/services/pairing.plist"),
                                          {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!facts) return nullptr;
    const Value* state = facts->find("DisplayState");
    std::vector<std::int64_t> changes;
    // Entries that are not integers are skipped and the rest keep their order: [1, "x", 2] gives
    // 1, 2.
    if (const Value* list = facts->find("StateChanges"); list && list->isArray())
        for (const Value& entry : *list->arrayValue())
            if (entry.isInteger()) changes.push_back(*entry.integerValue());
    return std::make_shared<SecurePairingObserver>(state && state->isInteger() ? *state->integerValue() : 0,
                                                   std::move(changes));
}

void SecurePairingObserver::registerForStateChanges(std::function<void(std::int64_t)> onChange) const {
    if (!onChange || changes_.empty()) return;
    // The task owns copies of the list and callback, so it does not need the observer to stay
    // alive.
    DispatchQueue::global()->async([changes = changes_, onChange = std::move(onChange)] {
        for (std::int64_t state : changes) onChange(state);
    });
}

}  // namespace platform::pairing
