/*
 * Keeps the groups of service identifiers that decide what is enabled and how; the default and
 * membership functions build on the delayed list, so a change there reaches both.
 */
#include "cloudaccount/support/CirrantServiceLists.h"

#include <algorithm>

using namespace CirrantService;

CirrantServiceList CirrantDelayedEnableServices() { return {kContacts, kBookmarks, kReminders, kHome, kNews, kStocks}; }

CirrantServiceList CirrantDefaultServicesToEnable() {
    // Delayed services come first, followed by the direct ones.
    CirrantServiceList services = CirrantDelayedEnableServices();
    for (const char* direct : {kDeviceLocator, kMail, kNotes, kDocumentsAndData, kCalendars, kPhotos})
        services.emplace_back(direct);
    return services;
}

CirrantServiceList CirrantSyncServiceList() { return {kBookmarks, kMail, kNotes, kContacts, kReminders, kCalendars}; }

CirrantServiceList CirrantCalendarServiceList() { return {kCalendars, kReminders}; }

// Matches the exact identifier, including case; an unknown or empty one gives false.
bool CirrantIsDelayedEnableService(const std::string& identifier) {
    const auto delayed = CirrantDelayedEnableServices();
    return std::find(delayed.begin(), delayed.end(), identifier) != delayed.end();
}
