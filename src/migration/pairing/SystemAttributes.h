#pragma once
// The name and the icon under which this computer is shown in the transfer
// progress view. No state: each call reads afresh. Any thread.
//
// Name: the computer name ("ComputerName" of the machine domain
// "corvane.systemconfiguration"), else the model name of the system
// information, else "Kivo". Icon: the symbol of this computer's device type
// when the interface declares it, else the generic computer icon.

#include "platform/ui/Image.h"

#include <string>

namespace platform::ui {
class ImageCatalog;
}

class SystemAttributes {
public:
    static constexpr const char* kDefaultName = "Kivo";
    static constexpr const char* kGenericComputerSymbol = "desktopcomputer";

    static std::string getDisplayNameForCurrentSystem();
    // From the running application's images, or the built-in symbols without one.
    static platform::ui::Image getDisplayImageForCurrentSystem();
    static platform::ui::Image getDisplayImageForCurrentSystem(const platform::ui::ImageCatalog& images);
};
