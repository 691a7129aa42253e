/*
 * Passes answers on to the call's shared record and drops them when there is none.
 */
#include "platform/ipc/Replier.h"

#include "platform/ipc/detail/ObjectExporter.h"

namespace platform::ipc {

void Replier::reply(Arguments values) const {
    if (record_)
        record_->reply(std::move(values));
}

void Replier::fail(const std::string& busErrorName, const std::string& message) const {
    if (record_)
        record_->fail(busErrorName, message);
}

// Without a record no answer is owed, so this counts as answered.
bool Replier::hasAnswered() const { return !record_ || record_->answered(); }

}  // namespace platform::ipc
