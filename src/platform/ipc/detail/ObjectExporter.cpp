/*
 * Publishes interfaces at an object path and takes each incoming call from the bus to its answer.
 * handle identifies and authorizes the caller, decodes the arguments, and runs the handler on the
 * loop thread or the queue. The message itself waits in ExporterCore under an id until a
 * ReplyRecord answers it, at most once, and the answer is sent on the loop thread. The core is
 * shared with the records, so a handler that answers after the exporter is gone finds a core that
 * has been shut down and does nothing.
 */
#include "platform/ipc/detail/ObjectExporter.h"

#include "platform/ipc/detail/BusConnectionImpl.h"

#include <sdbus-c++/Error.h>

namespace platform::ipc::detail {
namespace {

constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kNoAnswer = "org.freedesktop.DBus.Error.NoReply";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";
// Bounds the cache in uidOf, which is emptied completely when it reaches this size.
constexpr std::size_t kMaxRememberedSenders = 4096;

}  // namespace

std::uint64_t ExporterCore::keep(sdbus::MethodCall call) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    calls_.emplace(id, std::move(call));
    return id;
}

void ExporterCore::sendReply(std::uint64_t id, Arguments values) {
    answer(id, [values = std::move(values)](sdbus::MethodCall& call) {
        auto reply = call.createReply();
        MessageCodec::writeArguments(reply, values);
        return reply;
    });
}

void ExporterCore::sendError(std::uint64_t id, std::string busErrorName, std::string message) {
    answer(id, [name = std::move(busErrorName), message = std::move(message)](sdbus::MethodCall& call) {
        return call.createErrorReply(sdbus::Error(name, message));
    });
}

void ExporterCore::answer(std::uint64_t id, std::function<sdbus::MethodReply(sdbus::MethodCall&)> build) {
    // The bus is used only with the mutex held and shutDown_ false, so once shutdown has returned,
    // no late answer touches it.
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    // The captured shared pointer keeps the core alive until the posted work has run.
    bus_->runOnLoop([this, self = shared_from_this(), id, build = std::move(build)] {
        std::lock_guard innerLock(mutex_);
        // Tested again because shutdown may come between posting and running.
        if (shutDown_)
            return;
        auto it = calls_.find(id);
        if (it == calls_.end())
            return;
        sdbus::MethodCall call = std::move(it->second);
        // Removed before sending, so the id is used up even if the send fails.
        calls_.erase(it);
        try {
            // Building can throw too, for example when a value is nested too deeply. The caller
            // then gets a plain error instead of waiting for its timeout.
            build(call).send();
        } catch (const std::exception&) {
            try {
                call.createErrorReply(sdbus::Error(kFailed, "The reply could not be sent")).send();
            } catch (const std::exception&) {
                // The caller left the bus; nobody is waiting.
            }
        }
    });
}

void ExporterCore::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    // Calls still waiting are dropped without an answer.
    calls_.clear();
}

ReplyRecord::~ReplyRecord() {
    // Runs when the last holder lets go of the record. If nobody has answered by then, the caller
    // is told at once.
    if (!answered_.exchange(true))
        core_->sendError(id_, kNoAnswer, "The service did not answer the call");
}

void ReplyRecord::reply(Arguments values) {
    // The exchange lets one answer through even when several threads try together; later ones are
    // ignored.
    if (answered_.exchange(true))
        return;
    // Compares the number first, then each type in order: one Bool against a declared Bool and
    // Int64 already fails. A mismatch uses up the single answer, so a corrected second reply has
    // no effect.
    bool typesMatch = values.size() == replyTypes_.size();
    for (std::size_t i = 0; typesMatch && i < values.size(); ++i)
        typesMatch = wireTypeOf(values[i]) == replyTypes_[i];
    if (!typesMatch) {
        core_->sendError(id_, kFailed, "The service answered with values of the wrong types");
        return;
    }
    core_->sendReply(id_, std::move(values));
}

void ReplyRecord::fail(const std::string& busErrorName, const std::string& message) {
    if (answered_.exchange(true))
        return;
    core_->sendError(id_, busErrorName, message);
}

ObjectExporter::ObjectExporter(BusConnection& bus, std::string objectPath,
                               std::shared_ptr<const ExportedInterface> interface, QueuePtr queue,
                               Authorizer authorizer, DecodeLimits limits)
    : ObjectExporter(bus, std::move(objectPath), std::vector{std::move(interface)}, std::move(queue),
                     std::move(authorizer), limits) {}

ObjectExporter::ObjectExporter(BusConnection& bus, std::string objectPath,
                               std::vector<std::shared_ptr<const ExportedInterface>> interfaces, QueuePtr queue,
                               Authorizer authorizer, DecodeLimits limits)
    : bus_(bus),
      objectPath_(std::move(objectPath)),
      interfaces_(std::move(interfaces)),
      queue_(std::move(queue)),
      authorizer_(std::move(authorizer)),
      limits_(limits),
      core_(std::make_shared<ExporterCore>(bus)) {}

ObjectExporter::~ObjectExporter() { shutdown(); }

void ObjectExporter::registerOnBus() {
    object_ = sdbus::createObject(bus_.impl().connection(), objectPath_);
    for (const auto& interface : interfaces_) {
        for (const MemberDescription& member : interface->description().members()) {
            object_->registerMethod(interface->name(), member.memberName(), signatureOf(member.arguments),
                                    signatureOf(member.reply),
                                    [this, interface, &member](sdbus::MethodCall call) {
                                        handle(call, interface, member);
                                    });
        }
    }
    object_->finishRegistration();
}

void ObjectExporter::shutdown() {
    // The core goes first, so handlers still running can no longer send answers while the object
    // is being removed.
    core_->shutdown();
    object_.reset();
}

uid_t ObjectExporter::uidOf(const sdbus::MethodCall& call) {
    std::string sender = call.getSender();
    // The bus does not reuse unique names, so a remembered uid stays right for its sender. A
    // failed lookup is not remembered.
    auto it = uidBySender_.find(sender);
    if (it != uidBySender_.end())
        return it->second;
    uid_t uid = CallContext::kUnknownUid;
    try {
        uid = call.getCredsUid();
    } catch (const sdbus::Error&) {
        return CallContext::kUnknownUid;  // the caller already left
    }
    if (uidBySender_.size() >= kMaxRememberedSenders)
        uidBySender_.clear();
    uidBySender_.emplace(std::move(sender), uid);
    return uid;
}

void ObjectExporter::handle(sdbus::MethodCall& call, const std::shared_ptr<const ExportedInterface>& interface,
                            const MemberDescription& member) {
    CallContext caller;
    caller.sender = call.getSender();
    caller.interfaceName = interface->name();
    caller.member = member.memberName();
    caller.uid = uidOf(call);
    // A caller whose uid is unknown is refused even without an authorizer. The check precedes
    // decoding, so a refused caller's arguments are never read. sdbus-c++ sends the thrown error
    // back as the reply.
    if (caller.uid == CallContext::kUnknownUid || (authorizer_ && !authorizer_(caller)))
        throw sdbus::Error(kAccessDenied, "The caller is not allowed to call " + caller.member);

    Arguments arguments;
    try {
        arguments = MessageCodec::readArguments(call, member.arguments, member.secretKeys, limits_);
    } catch (const DecodeError& e) {
        throw sdbus::Error(kInvalidArgs, std::string("Invalid arguments: ") + e.what());
    }

    const ExportedInterface::Handler* handler = interface->handlerForMember(caller.member);
    Replier replier;
    // A call that expects no reply gets no record, so nothing is kept for it and no NoReply error
    // is sent.
    if (!call.doesntExpectReply())
        replier = Replier(std::make_shared<ReplyRecord>(core_, core_->keep(call), member.reply));
    // Holding the interface keeps the raw handler pointer valid until the work has run on the
    // queue.
    auto run = [interface, handler, caller = std::move(caller), arguments = std::move(arguments),
                replier = std::move(replier)]() mutable {
        try {
            (*handler)(caller, std::move(arguments), replier);
        } catch (const std::exception& e) {
            replier.fail(kFailed, e.what());
        }
    };
    // Asks `member` for the name because `caller` has been moved into the lambda.
    if (interface->runsOnLoop(member.memberName()))
        run();
    else
        queue_->async(std::move(run));
}

}  // namespace platform::ipc::detail
