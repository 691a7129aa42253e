/*
 * Loads the zone list from a tab-separated table, searches it by city or name, and checks zone
 * names against the compiled files. load() keeps only lines whose name passes isWellFormedName(),
 * and exists() applies the same check before it builds a path, so the name rules hold for both. A
 * database that could not read its table has no zones to search, yet exists() still works, as it
 * looks at the folder and not at the list.
 */
#include "platform/timezone/TimeZoneDatabase.h"

#include "platform/fs/FileIO.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace platform::timezone {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

// The cast to unsigned char matters: tolower() is undefined for negative values, which bytes above
// 127 could be. It works byte by byte.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "America/Argentina/Buenos_Aires" gives "Buenos Aires". Without a slash rfind() returns npos, and
// npos + 1 wraps to 0, so the whole name is the city.
std::string cityOf(const std::string& name) {
    std::string city = name.substr(name.rfind('/') + 1);
    std::replace(city.begin(), city.end(), '_', ' ');
    return city;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    return fields;
}

}  // namespace

TimeZoneDatabase TimeZoneDatabase::load(std::filesystem::path zoneFolder) {
    TimeZoneDatabase database;
    database.zoneFolder_ = std::move(zoneFolder);
    auto text = fs::readFile(database.zoneFolder_ / "zone1970.tab");
    if (!text) return database;
    std::stringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == '#') continue;
        auto fields = fieldsOf(line);
        // The columns are country codes, coordinates, name and an optional comment, so a usable
        // line has at least three.
        if (fields.size() < 3 || !isWellFormedName(fields[2])) continue;
        database.zones_.push_back({fields[2], cityOf(fields[2]), fields[0], fields.size() > 3 ? fields[3] : ""});
    }
    return database;
}

const TimeZoneDatabase& TimeZoneDatabase::system() {
    static const TimeZoneDatabase database = load();
    return database;
}

bool TimeZoneDatabase::isWellFormedName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    std::stringstream parts(name);
    std::string part;
    std::size_t count = 0;
    while (std::getline(parts, part, '/')) {
        ++count;
        // Refusing a leading dot rules out "." and "..", and an empty part rules out "/etc" and
        // "a//b".
        if (part.empty() || part.front() == '.') return false;
        const bool allowed = std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+';
        });
        if (!allowed) return false;
    }
    // getline() yields no empty last part for "Europe/", so a trailing slash has to be caught
    // here.
    return count > 0 && name.back() != '/';
}

bool TimeZoneDatabase::exists(const std::string& name) const {
    if (!isWellFormedName(name)) return false;
    auto bytes = fs::readFile(zoneFile(name));
    return bytes && bytes->compare(0, 4, "TZif") == 0;
}

std::vector<TimeZoneEntry> TimeZoneDatabase::matching(const std::string& text) const {
    const std::string wanted = lowered(text);
    std::vector<TimeZoneEntry> starts, contains;
    for (const TimeZoneEntry& zone : zones_) {
        const std::string city = lowered(zone.city);
        // Empty text is a prefix of every city, so it returns the whole list.
        if (city.rfind(wanted, 0) == 0)
            starts.push_back(zone);
        else if (city.find(wanted) != std::string::npos || lowered(zone.name).find(wanted) != std::string::npos)
            contains.push_back(zone);
    }
    starts.insert(starts.end(), contains.begin(), contains.end());
    return starts;
}

}  // namespace platform::timezone
