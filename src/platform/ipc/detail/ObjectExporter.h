#pragma once
// Puts an ExportedInterface on the bus at an object path: checks each
// incoming call's caller (uid from the bus) and arguments on the loop thread,
// refuses what is not allowed or malformed with an error reply, and hands the
// rest to the work queue with a Replier (a member added to run on the loop
// goes to its handler at once). The calls waiting for an answer are
// kept here, so that every bus operation happens on the loop thread and
// nothing of the bus outlives the connection.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/detail/MessageCodec.h"

#include <sdbus-c++/IObject.h>
#include <sdbus-c++/Message.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::ipc::detail {

// The calls of one exported object that still wait for their answer.
class ExporterCore : public std::enable_shared_from_this<ExporterCore> {
public:
    explicit ExporterCore(BusConnection& bus) : bus_(&bus) {}

    // Loop thread: keeps a call until it is answered.
    std::uint64_t keep(sdbus::MethodCall call);
    // Any thread.
    void sendReply(std::uint64_t id, Arguments values);
    void sendError(std::uint64_t id, std::string busErrorName, std::string message);
    // After the loop stopped: forgets every call; later answers do nothing.
    void shutdown();

private:
    void answer(std::uint64_t id, std::function<sdbus::MethodReply(sdbus::MethodCall&)> build);

    std::recursive_mutex mutex_;
    BusConnection* bus_;
    bool shutDown_ = false;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, sdbus::MethodCall> calls_;
};

class ReplyRecord {
public:
    ReplyRecord(std::shared_ptr<ExporterCore> core, std::uint64_t id, std::vector<WireType> replyTypes)
        : core_(std::move(core)), id_(id), replyTypes_(std::move(replyTypes)) {}
    ~ReplyRecord();

    void reply(Arguments values);
    void fail(const std::string& busErrorName, const std::string& message);
    bool answered() const { return answered_.load(); }

private:
    std::shared_ptr<ExporterCore> core_;
    std::uint64_t id_;
    std::vector<WireType> replyTypes_;
    std::atomic<bool> answered_{false};
};

class ObjectExporter {
public:
    using Authorizer = std::function<bool(const CallContext& caller)>;

    ObjectExporter(BusConnection& bus, std::string objectPath, std::shared_ptr<const ExportedInterface> interface,
                   QueuePtr queue, Authorizer authorizer, DecodeLimits limits = {});
    // One object offering several interfaces (a process that serves more than one).
    ObjectExporter(BusConnection& bus, std::string objectPath,
                   std::vector<std::shared_ptr<const ExportedInterface>> interfaces, QueuePtr queue,
                   Authorizer authorizer, DecodeLimits limits = {});
    ~ObjectExporter();

    // Before the loop starts, or on the loop thread.
    void registerOnBus();
    // After the loop stopped.
    void shutdown();

private:
    // The handler's task holds the interface: it may run after the object
    // went (its queue is the service's, not the bus's).
    void handle(sdbus::MethodCall& call, const std::shared_ptr<const ExportedInterface>& interface,
                const MemberDescription& member);
    uid_t uidOf(const sdbus::MethodCall& call);

    BusConnection& bus_;
    std::string objectPath_;
    std::vector<std::shared_ptr<const ExportedInterface>> interfaces_;
    QueuePtr queue_;
    Authorizer authorizer_;
    DecodeLimits limits_;
    std::shared_ptr<ExporterCore> core_;
    std::unique_ptr<sdbus::IObject> object_;
    // Loop thread only: unique names are never reused on a bus.
    std::unordered_map<std::string, uid_t> uidBySender_;
};

}  // namespace platform::ipc::detail
