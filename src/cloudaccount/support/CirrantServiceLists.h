#pragma once
// The cloud account's service identifiers and the lists of them the cloud
// setup works with. The identifiers are the account service's data classes,
// plus three of the system's own: the desktop and the documents folder kept in
// the cloud drive, and the cloud photo library.

#include <string>
#include <vector>

namespace CirrantService {
inline constexpr const char* kContacts = "corvane.Dataclass.Contacts";
inline constexpr const char* kBookmarks = "corvane.Dataclass.Bookmarks";
inline constexpr const char* kReminders = "corvane.Dataclass.Reminders";
inline constexpr const char* kHome = "corvane.Dataclass.Home";
inline constexpr const char* kNews = "corvane.Dataclass.News";
inline constexpr const char* kStocks = "corvane.Dataclass.Stocks";
inline constexpr const char* kDeviceLocator = "corvane.Dataclass.DeviceLocator";
inline constexpr const char* kMail = "corvane.Dataclass.Mail";
inline constexpr const char* kNotes = "corvane.Dataclass.Notes";
inline constexpr const char* kDocumentsAndData = "corvane.Dataclass.Ubiquity";
inline constexpr const char* kCalendars = "corvane.Dataclass.Calendars";
inline constexpr const char* kPhotos = "corvane.Dataclass.MediaStream";
inline constexpr const char* kDesktop = "kHXCirrantDesktop";
inline constexpr const char* kDocuments = "kHXCirrantDocuments";
inline constexpr const char* kCirrantPhotos = "kHXCirrantPhotos";
// The cloud drive, which the cloud documents move to.
inline constexpr const char* kCirrantDrive = "corvane.Dataclass.CirrantDrive";
}  // namespace CirrantService

using CirrantServiceList = std::vector<std::string>;

// Switched on after a delay once the account is signed in: contacts,
// bookmarks, reminders, home, news, stocks.
CirrantServiceList CirrantDelayedEnableServices();
// The delayed six, then device locator, mail, notes, documents and data,
// calendars, photos.
CirrantServiceList CirrantDefaultServicesToEnable();
CirrantServiceList CirrantSyncServiceList();
CirrantServiceList CirrantCalendarServiceList();
bool CirrantIsDelayedEnableService(const std::string& identifier);
