#pragma once
// The machine's input sources as read from their files: the layouts and
// variants of the XKB layouts database, then the input methods with their
// modes and the character palettes of our resource "intl/InputMethods.plist".
//
// Reading the layouts database (several thousand XML elements and a language
// tag per layout) costs tens of milliseconds, and most runs need it only when
// a keyboard pane or a keyboard decision asks, long after the first window is
// up. So nothing is read when the catalogue is made: the first sources() call
// reads the files, on whatever thread calls it, and every later call returns
// the same list. prepareInBackground() starts that read on a utility queue so
// that a later first use finds it done; a first use while the read runs waits
// for it to end (it reads local files only, so the wait is the read itself).
// Any thread may call.

#include "platform/inputsources/InputSource.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::inputsources {

class InputSourceCatalogue : public std::enable_shared_from_this<InputSourceCatalogue> {
public:
    // Both files are fixed here: a read on another thread later gets the
    // same files the maker meant, whatever the process's resource root is by then.
    InputSourceCatalogue(std::filesystem::path layoutsDatabase, std::filesystem::path inputMethods);

    // Every source, layouts first in the database's order, then the input
    // methods and their modes, then the palettes. Read on the first call.
    const std::vector<InputSource>& sources() const;
    // Reads the files on a utility queue now; the queued read keeps the
    // catalogue alive, so the owner may let go of it meanwhile.
    void prepareInBackground();

private:
    void load() const;

    const std::filesystem::path layoutsDatabase_;
    const std::filesystem::path inputMethods_;
    mutable std::once_flag loaded_;
    mutable std::vector<InputSource> sources_;
};

}  // namespace platform::inputsources
