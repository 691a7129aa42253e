#pragma once
// One keyboard input source of the input-source service: a keyboard layout
// (from the XKB layouts database), an input method, or one mode of an input
// method. A plain value: the service owns the enabled and selected state.

#include <optional>
#include <string>
#include <vector>

namespace platform::inputsources {

enum class InputSourceType { KeyboardLayout, InputMethodWithoutModes, InputMethodWithModes, InputMode };

struct InputSource {
    // "xkb:fr", "xkb:us:dvorak", "corvane.inputmethod.Kotoeri", ...
    std::string identifier;
    std::string localizedName;
    InputSourceType type = InputSourceType::KeyboardLayout;
    // Languages the source is made for (BCP 47), most fitting first.
    std::vector<std::string> languages;
    // The bundle that provides the source (input methods and their modes).
    std::string bundleID;
    // The resource number of a keyboard layout, when it has one.
    std::optional<int> layoutNumber;
    // A named image of the source; many sources have none.
    std::string iconName;
    bool asciiCapable = true;
    bool enableCapable = true;
    bool selectCapable = true;
    // Input methods: their modes' identifiers in interface order.
    std::vector<std::string> modes;

    friend bool operator==(const InputSource& a, const InputSource& b) { return a.identifier == b.identifier; }
};

}  // namespace platform::inputsources
