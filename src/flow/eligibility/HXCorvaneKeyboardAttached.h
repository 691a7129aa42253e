#pragma once
// Whether a keyboard made by the platform's maker is attached: YES at the
// first keyboard of the human-interface event system (usage page 1, generic
// desktop; usage 6, keyboard) that names its product and whose vendor
// identifier is a 32-bit number in the maker's list of vendor identifiers
// (the event system's "MakerVendorIDs", empty unless configured). NO when the
// event system cannot be reached, no keyboard is attached or none qualifies.
// Asked anew at every call. Any thread.

bool HXCorvaneKeyboardAttached();
