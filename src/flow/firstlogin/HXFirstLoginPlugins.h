#pragma once
// Finds, loads and orders the first-login plug-ins (HXFirstLoginConfiguration).
// No flow, pane or task of this program calls these functions; they are a
// facility kept with the flow engine for the components that install
// plug-ins.
//
// The folder is "/usr/lib/arvenel/ArvenelPlugins" under the root. Plug-ins
// are code that runs in a privileged program, so the folder is used only
// when it is owned by root and writable by no one else, and each plug-in
// only when its file is too (the refusal is logged).
//
// Order: plug-ins that must run first come first; within each group a
// plug-in comes after the plug-ins it depends on; otherwise, and for plug-ins
// whose dependencies form a cycle, by bundle identifier. So the order does
// not depend on the folder's listing order, and a dependency chain is
// ordered as a whole (HXFirstLoginPluginCompare only relates two plug-ins).
//
// Any thread. The two cached lists are computed once per process; a second
// first caller waits for the first one's list.

#include "flow/firstlogin/HXFirstLoginConfiguration.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using HXFirstLoginPlugin = std::shared_ptr<HXFirstLoginConfiguration>;

inline constexpr const char* kHXFirstLoginPluginFolder = "/usr/lib/arvenel/ArvenelPlugins";
inline constexpr const char* kHXFirstLoginPluginExtension = ".flplugin";

const std::vector<std::string>& HXFirstLoginKnownPluginIdentifiers();
const std::map<std::string, std::string>& HXFirstLoginPluginNames();

// The plug-in of the first plug-in file whose bundle identifier is `identifier`.
HXFirstLoginPlugin HXFirstLoginPluginWithIdentifier(const std::string& identifier);
// With `filter`, only the plug-ins whose being among the known identifiers
// equals `inList`.
std::vector<HXFirstLoginPlugin> _HXFirstLoginPlugins(bool filter, bool inList);
const std::vector<HXFirstLoginPlugin>& HXFirstLoginPluginsCachedFiltered();
const std::vector<HXFirstLoginPlugin>& HXFirstLoginPluginsCachedOthers();
std::vector<HXFirstLoginPlugin> HXFirstLoginAllPlugins();

// The relation of two plug-ins: -1 when a goes first, 1 when b does, 0 when
// neither must.
int HXFirstLoginPluginCompare(const HXFirstLoginConfiguration& a, const HXFirstLoginConfiguration& b);
// Orders plug-ins as the header says.
void HXFirstLoginSortPlugins(std::vector<HXFirstLoginPlugin>& plugins);

// The user notification that first-login work is still running, posted
// through the user-notification centre of "corvane.Arvenel", and its removal
// (with every other notification of that centre).
void HXFirstLoginDeliverStillOptimizingNotification();
void HXFirstLoginDismissStillOptimizingNotification();
