#pragma once
// The storage-based services information of the signed-in account: the
// per-service entries and the storage usage, as the per-user agent reports
// them once per sign-in epoch. The entries live on the serial queue
// "corvane.PelwickX.storageBasedServicesInfo": the agent's reply replaces
// them there, readers read them synchronously (never from that queue).
//
// When a debug switch asks readers to wait for the computation, a
// determination latch exists until the reply is stored: the one reply opens
// it, releasing every reader at once (each waits with a bound of its own),
// and the latch is then dropped. Readers that come later find no latch and
// read at once.

#include "platform/dispatch/DispatchLatch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>

class HXUAProtocol;

class CirrantStorageInfo : public std::enable_shared_from_this<CirrantStorageInfo> {
public:
    static std::shared_ptr<CirrantStorageInfo> make();
    CirrantStorageInfo();

    // Asks the agent, once until rearm(); returns at once.
    void fetchOnce(const std::shared_ptr<HXUAProtocol>& userAgent);
    // The next fetchOnce() asks again. Not while a fetch is under way.
    void rearm();
    // Readers are to wait for the next stored reply.
    void requireDetermination();
    std::shared_ptr<platform::DispatchLatch> determination() const;

    // Null before the reply, and when the agent could not be reached.
    platform::Value services() const;
    platform::Value usage() const;

private:
    void store(std::optional<platform::Value> services, std::optional<platform::Value> usage);

    platform::QueuePtr queue_;
    mutable std::mutex mutex_;
    bool fetchStarted_ = false;
    std::shared_ptr<platform::DispatchLatch> determination_;
    // Touched only on queue_.
    platform::Value services_;
    platform::Value usage_;
};
