#pragma once
// The editing rules of the language, keyboard and dictation lists, apart
// from their panes: when Remove is offered, when rows may be dragged, how a
// drop reorders, and what the Add chooser offers. Pure functions.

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

// The "languageIdentifier" and "localizedLabel" members of a dictionary.
std::string languageIdentifierOf(const platform::Value& dictionary);
std::string localizedLabelOf(const platform::Value& dictionary);

}  // namespace intl
