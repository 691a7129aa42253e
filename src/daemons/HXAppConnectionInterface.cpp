/*
 * Builds the bus interface that turns incoming calls into calls on an HXAppConnectionProtocol
 * object. Each handler keeps a weak pointer, locks it for the call and converts the arguments
 * where the method takes another type. The two calls that return something pass the reply on to
 * the receiver; the others reply themselves once the method has returned. The interface
 * description is read from the same builder, so there is one list of methods to maintain.
 */
#include "daemons/HXAppConnectionInterface.h"

#include "platform/proximity/ProximityMessageSession.h"

#include <cstdint>
#include <string>

using platform::Value;
using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;

namespace {

using Receiver = std::weak_ptr<HXAppConnectionProtocol>;

// A value that holds no string gives an empty one, so the receiver cannot tell a missing uuid or
// code from an empty one.
std::string stringOf(const Value& value) {
    const std::string* text = value.stringValue();
    return text ? *text : std::string();
}

}  // namespace

std::shared_ptr<platform::ipc::ExportedInterface> HXAppConnectionExportedInterface(Receiver receiver) {
    auto iface = std::make_shared<platform::ipc::ExportedInterface>(kHXAppConnectionInterfaceName);
    iface->on("getDrummetWindowRepresentationFromApp:", In<>{}, Out<Value>{},
              [receiver](const CallContext&, Reply<Value> reply) {
                  auto target = receiver.lock();
                  if (!target) {
                      reply(Value());
                      return;
                  }
                  // The reply is copied into the callback, so the receiver may answer after this
                  // handler has returned. Nothing here replies in its place, so a receiver that
                  // drops the callback leaves the call unanswered.
                  target->getDrummetWindowRepresentationFromApp([reply](Value dictionary) { reply(std::move(dictionary)); });
              });
    iface->on("exitDrummetApp:", In<>{}, Out<bool>{}, [receiver](const CallContext&, Reply<bool> reply) {
        auto target = receiver.lock();
        if (!target) {
            reply(false);
            return;
        }
        target->exitDrummetApp([reply](bool answer) { reply(answer); });
    });
    iface->on("progressUpdate:status:forUUID:", In<double, Value, Value>{}, Out<>{},
              [receiver](const CallContext&, double fraction, Value status, Value uuid, Reply<> reply) {
                  // The fraction travels as a double and is narrowed to the float the protocol
                  // takes.
                  if (auto target = receiver.lock())
                      target->progressUpdate(static_cast<float>(fraction), status, stringOf(uuid));
                  // Sent even when the receiver is gone, so the call completes on the other side.
                  // It says nothing about whether the update was used.
                  reply();
              });
    iface->on("proximityPINCodeTypeChanged:", In<std::int32_t>{}, Out<>{},
              [receiver](const CallContext&, std::int32_t type, Reply<> reply) {
                  if (auto target = receiver.lock())
                      target->proximityPINCodeTypeChanged(type);
                  reply();
              });
    iface->on("proximityDisplayCode:", In<Value>{}, Out<>{}, [receiver](const CallContext&, Value code, Reply<> reply) {
        if (auto target = receiver.lock())
            target->proximityDisplayCode(stringOf(code));
        reply();
    });
    // The session's Wi-Fi passwords and account token arrive as secrets.
    iface->on(
        "proximitySessionReady:", In<platform::ipc::SecretDictionary>{}, Out<>{},
        [receiver](const CallContext&, platform::ipc::SecretDictionary session, Reply<> reply) {
            if (auto target = receiver.lock())
                target->proximitySessionReady(session);
            reply();
        },
        platform::proximity::messageSessionSecretKeys());
    iface->on("proximitySessionLost", In<>{}, Out<>{}, [receiver](const CallContext&, Reply<> reply) {
        if (auto target = receiver.lock())
            target->proximitySessionLost();
        reply();
    });
    iface->on("overrideQVSInformation:", In<Value>{}, Out<>{},
              [receiver](const CallContext&, Value information, Reply<> reply) {
                  if (auto target = receiver.lock())
                      target->overrideQVSInformation(information);
                  reply();
              });
    return iface;
}

platform::ipc::InterfaceDescription HXAppConnectionInterface() {
    // An empty receiver is enough, since only the description is read and no handler runs on this
    // temporary interface.
    return HXAppConnectionExportedInterface({})->description();
}
