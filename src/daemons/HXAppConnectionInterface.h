#pragma once
// The bus side of HXAppConnectionProtocol: the interface the application
// exports on its own connection at "/corvane/pelwick/app", so the daemon can
// call back the connection that most recently called it.

#include "daemons/HXAppConnectionProtocol.h"

#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/InterfaceDescription.h"

#include <memory>

inline constexpr const char* kHXAppConnectionObjectPath = "/corvane/pelwick/app";
inline constexpr const char* kHXAppConnectionInterfaceName = "corvane.HXAppConnectionProtocol";

// The interface description of HXAppConnectionProtocol (the connection's exported interface).
platform::ipc::InterfaceDescription HXAppConnectionInterface();

// The exported interface, forwarding each callback to `receiver` while it
// lives; once it is gone, replies are nil or NO and the rest is dropped.
std::shared_ptr<platform::ipc::ExportedInterface> HXAppConnectionExportedInterface(
    std::weak_ptr<HXAppConnectionProtocol> receiver);
