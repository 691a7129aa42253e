/*
 * Builds the messaging layer's errors and sorts D-Bus error names into its codes.
 */
#include "platform/ipc/IpcError.h"

namespace platform::ipc {

Error IpcError::make(Code code, std::string_view description, std::string_view busErrorName) {
    Value info = Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}});
    // Without a bus error name the key is left out, not stored as an empty text.
    if (!busErrorName.empty())
        info[kBusErrorNameKey] = Value(busErrorName);
    return Error(kDomain, code, std::move(info));
}

IpcError::Code IpcError::codeForBusErrorName(std::string_view name) {
    // The bus can answer NoReply when the callee disconnects with the call open, hence an
    // interruption.
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Disconnected")
        return Interrupted;
    if (name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut")
        return TimedOut;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return ServiceUnavailable;
    return RemoteError;
}

}  // namespace platform::ipc
