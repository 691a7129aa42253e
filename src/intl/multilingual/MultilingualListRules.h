#pragma once
// The editing rules of the language, keyboard and dictation lists, apart
// from their panes: when Remove is offered, when rows may be dragged, how a
// drop reorders, and what the Add chooser offers. Pure functions of their
// arguments and the locale data.

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace intl {

// Preferred languages: Remove needs two or more languages, a selected row,
// and a selected language other than the process's first preferred one.
bool languageRemoveEnabled(const platform::Array& languages, long selectedRow, const std::string& firstPreferred);
// Rows can be reordered once there are three: the first row never moves.
bool languageDraggingEnabled(std::size_t count);
// A dragged row can be picked up: never the first, only while dragging is on.
bool canDragRow(long row, bool draggingEnabled);
// Moves the row at `from` to just above the row `dropRow` (the drop is
// always "above"). Rows are identified by index, so two rows with the same
// label move as the person dragged them. Refused (false, nothing changes)
// for a drop at or above the first row, the first row itself, an index
// outside the list, or while dragging is off.
bool moveRow(platform::Array& rows, long from, long dropRow, bool draggingEnabled);

// Dictation: Remove needs more than one language and a selection.
bool dictationRemoveEnabled(std::size_t count, long selectedRow);
// Keyboards: Remove needs two or more sources and a selected source whose
// enabled state may change.
bool keyboardRemoveEnabled(std::size_t count, long selectedRow, bool selectedEnableCapable);

// The entries of `supported` whose "languageIdentifier" is not among `shown`.
platform::Array offeredLanguages(const platform::Array& supported, const platform::Array& shown);

// The Add chooser of the preferred languages: the system group (the
// languages of the region and of the system, with their regional variants)
// first, then every other language the interface can render. Neither group
// offers a language of the table, nor the base language of one.
//
// What the locale data answers for it, gathered by the pane:
struct AddLanguageFacts {
    // The table's language identifiers, in order.
    std::vector<std::string> shown;
    // The region of the current locale ("GB"), and the languages preferred
    // in it, unfiltered, most used first.
    std::string region;
    std::vector<std::string> regionLanguages;
    // The languages the system's interface is localised in, and the first of
    // them the application prefers.
    std::vector<std::string> systemLanguages;
    std::string firstLocalization;
    // Every language the interface can render, sorted by its name in the
    // current locale.
    std::vector<std::string> renderableByName;
};
struct AddLanguageGroups {
    std::vector<std::string> system;
    std::vector<std::string> other;
};
AddLanguageGroups addLanguageGroups(const AddLanguageFacts& facts);

// The renderable languages (in the given order) other than `base` whose base
// language is `base`: "en-AU", "en-GB" for "en".
std::vector<std::string> regionalVariantLanguages(const std::string& base, const std::vector<std::string>& renderable);
// The regional variants of each base language of `systemLanguages`, in order, once each.
std::vector<std::string> regionalVariantLanguagesForSystemLanguages(const std::vector<std::string>& systemLanguages,
                                                                    const std::vector<std::string>& renderable);
// The languages of `preferred` that `candidates` hold, themselves or by their
// base language, as they are written; repeats once.
std::vector<std::string> filterLanguagesForRegion(const std::vector<std::string>& preferred,
                                                  const std::vector<std::string>& candidates);
// Each entry in its normalised form (BCP 47), in order; entries without one
// and repeats left out.
std::vector<std::string> normalizeLanguageIdentifierList(const std::vector<std::string>& identifiers);

// The "languageIdentifier" and "localizedLabel" members of a dictionary.
std::string languageIdentifierOf(const platform::Value& dictionary);
std::string localizedLabelOf(const platform::Value& dictionary);

}  // namespace intl
