#pragma once
// One keyboard input source of the input-source service: a keyboard layout
// (from the XKB layouts database), an input method, or one mode of an input
// method. A plain value: the service owns the enabled and selected state.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::inputsources {

// A character palette is a source people never pick from a list (the
// handwriting pad); it is invisible and offered only as an input method's mode.
enum class InputSourceType { KeyboardLayout, InputMethodWithoutModes, InputMethodWithModes, InputMode, CharacterPalette };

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
    bool invisible = false;
    // Modes: the mode the script's writers start with.
    bool primaryInScript = false;
    // Handwriting sources: the languages they recognise, and their names by language.
    std::vector<std::string> handwritingLanguages;
    std::map<std::string, std::string> localizedHandwritingNames;
    // Input methods: their modes' identifiers in interface order.
    std::vector<std::string> modes;

    friend bool operator==(const InputSource& a, const InputSource& b) { return a.identifier == b.identifier; }
};

}  // namespace platform::inputsources
