/*
 * Walks a configuration document from the top down and answers with the first fault, as a path and
 * a reason, or with nothing. problemWith() goes through the sets, checkSet() through their
 * services, and checkService() through the interface, IPv4 and DNS parts, each extending the path
 * it was given. Every dictionary is first checked for unknown keys, which also proves it is a
 * dictionary before its entries are looked up. The public predicates judge single values and serve
 * callers outside this walk as well.
 */
#include "platform/netconfig/NetworkConfigurationValidator.h"

#include "platform/netconfig/NetworkConfigurationDocument.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <set>

namespace platform::netconfig {
namespace {

// These limits are inclusive: 16 sets pass and 17 are refused.
constexpr std::size_t kMaxSets = 16;
constexpr std::size_t kMaxServices = 64;
// Applies to each list that stringList() checks, so to subnet masks, name servers and search
// domains as well as addresses.
constexpr std::size_t kMaxAddresses = 16;
// Counts bytes, not characters: 70 letters of two UTF-8 bytes each make 140 and are refused.
constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxIdentifierBytes = 64;
constexpr std::size_t kMaxDeviceNameBytes = 15;
constexpr std::size_t kMaxDHCPClientIDBytes = 255;
constexpr std::size_t kMaxHostNameBytes = 253;
constexpr int kMaxInterfaceDepth = 4;

// A type added here is also let through by interfaceTypeForLinkType(), and so can appear in
// default documents.
constexpr std::array kInterfaceTypes = {kEthernet, kIEEE80211, "PPP", "Bond", "VLAN", "Bridge", "Modem"};
constexpr std::array kMethods = {kMethodManual, kMethodInform, kMethodDHCP, kMethodBOOTP, kMethodLinkLocal};

using Problem = std::optional<std::string>;

// fault("Sets", "too many sets") gives "Sets: too many sets".
Problem fault(const std::string& where, std::string_view what) { return where + ": " + std::string(what); }

// Plain ranges do not depend on the locale and are defined for every char value, whereas
// std::isalnum is undefined for negative ones.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isIdentifier(std::string_view text, std::size_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiAlnum(c) || c == '-' || c == '_' || c == '.';
    });
}

// A display name: any UTF-8 text without control characters.
bool isDisplayName(std::string_view text) {
    return !text.empty() && text.size() <= kMaxNameBytes && std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would count as
        // below 0x20 without this cast.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<const char*, N>& choices) {
    // Compares the text, not the pointers, and case matters: "ethernet" is not "Ethernet".
    return std::any_of(choices.begin(), choices.end(), [&](const char* c) { return text == c; });
}

// Checks that `value` is a dictionary holding only `known` keys.
Problem onlyKnownKeys(const Value& value, const std::string& where, std::initializer_list<std::string_view> known) {
    const Dictionary* dictionary = value.dictionaryValue();
    if (!dictionary)
        return fault(where, "not a dictionary");
    // The fault names the dictionary's path but not the key itself.
    for (const auto& [key, entry] : *dictionary) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            return fault(where, "unknown key");
    }
    return std::nullopt;
}

// A missing key and a value that is not a string both give nullptr, so callers that require the
// key handle them in one test.
const std::string* stringAt(const Value& value, const char* key) {
    const Value* entry = value.find(key);
    return entry ? entry->stringValue() : nullptr;
}

// The list is optional: an absent key passes, and so does an empty array. Otherwise the first bad
// entry is named by its index, counted from zero, as in "DNS.SearchDomains[1]: not a host name".
template <typename Check>
Problem stringList(const Value& owner, const char* key, const std::string& where, Check check, std::string_view form) {
    const Value* entry = owner.find(key);
    if (!entry)
        return std::nullopt;
    const Array* list = entry->arrayValue();
    if (!list)
        return fault(where + "." + key, "not an array");
    if (list->size() > kMaxAddresses)
        return fault(where + "." + key, "too many entries");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string* text = (*list)[i].stringValue();
        if (!text || !check(*text))
            return fault(where + "." + key + "[" + std::to_string(i) + "]", form);
    }
    return std::nullopt;
}

// The outermost interface has depth 1, so at most three more may lie beneath it. A fifth is
// refused before its contents are read, which bounds the recursion whatever the document holds.
Problem checkInterface(const Value& interface, const std::string& where, int depth) {
    if (depth > kMaxInterfaceDepth)
        return fault(where, "layered too deep");
    if (auto problem = onlyKnownKeys(interface, where, {kDeviceName, kType, kInterface}))
        return problem;
    const std::string* device = stringAt(interface, kDeviceName);
    if (!device || !NetworkConfigurationValidator::isDeviceName(*device))
        return fault(where + "." + kDeviceName, "not a device name");
    const std::string* type = stringAt(interface, kType);
    if (!type || !NetworkConfigurationValidator::isInterfaceType(*type))
        return fault(where + "." + kType, "not an interface type");
    if (const Value* below = interface.find(kInterface))
        return checkInterface(*below, where + "." + kInterface, depth + 1);
    return std::nullopt;
}

// Only the method is required. The other keys are checked by form when present, whichever method
// is chosen.
Problem checkIPv4(const Value& ipv4, const std::string& where) {
    if (auto problem = onlyKnownKeys(ipv4, where, {kConfigMethod, kAddresses, kSubnetMasks, kRouter, kDHCPClientID}))
        return problem;
    const std::string* method = stringAt(ipv4, kConfigMethod);
    if (!method || !isOneOf(*method, kMethods))
        return fault(where + "." + kConfigMethod, "not an IPv4 method");
    auto ipv4Address = [](const std::string& t) { return NetworkConfigurationValidator::isIPv4Address(t); };
    if (auto problem = stringList(ipv4, kAddresses, where, ipv4Address, "not an IPv4 address"))
        return problem;
    if (auto problem = stringList(ipv4, kSubnetMasks, where, ipv4Address, "not an IPv4 subnet mask"))
        return problem;
    if (const Value* router = ipv4.find(kRouter)) {
        if (!router->stringValue() || !NetworkConfigurationValidator::isIPv4Address(*router->stringValue()))
            return fault(where + "." + kRouter, "not an IPv4 address");
    }
    if (const Value* id = ipv4.find(kDHCPClientID)) {
        if (!id->stringValue() || !NetworkConfigurationValidator::isDHCPClientID(*id->stringValue()))
            return fault(where + "." + kDHCPClientID, "not a printable client identifier of at most 255 bytes");
    }
    return std::nullopt;
}

// Both keys are optional, so an empty DNS dictionary passes.
Problem checkDNS(const Value& dns, const std::string& where) {
    if (auto problem = onlyKnownKeys(dns, where, {kServerAddresses, kSearchDomains}))
        return problem;
    if (auto problem = stringList(
            dns, kServerAddresses, where, [](const std::string& t) { return NetworkConfigurationValidator::isIPAddress(t); },
            "not an IP address"))
        return problem;
    return stringList(
        dns, kSearchDomains, where, [](const std::string& t) { return NetworkConfigurationValidator::isHostName(t); },
        "not a host name");
}

// The caller owns `identifiers` and passes the same one for all services of a set; that is how a
// repeated ServiceID is noticed.
Problem checkService(const Value& service, const std::string& where, std::set<std::string>& identifiers) {
    if (auto problem = onlyKnownKeys(service, where, {kServiceID, kName, kEnabled, kInterface, kIPv4, kDNS}))
        return problem;
    const std::string* id = stringAt(service, kServiceID);
    if (!id || !isIdentifier(*id, kMaxIdentifierBytes))
        return fault(where + "." + kServiceID, "not an identifier");
    // insert() reports false when the identifier was already there, so the lookup and the
    // recording are one step.
    if (!identifiers.insert(*id).second)
        return fault(where + "." + kServiceID, "used twice");
    const std::string* name = stringAt(service, kName);
    if (!name || !isDisplayName(*name))
        return fault(where + "." + kName, "not a name");
    // May be absent, but a value of another type is refused.
    const Value* enabled = service.find(kEnabled);
    if (enabled && !enabled->isBool())
        return fault(where + "." + kEnabled, "not a boolean");
    const Value* interface = service.find(kInterface);
    if (!interface)
        return fault(where + "." + kInterface, "missing");
    if (auto problem = checkInterface(*interface, where + "." + kInterface, 1))
        return problem;
    if (const Value* ipv4 = service.find(kIPv4); ipv4) {
        if (auto problem = checkIPv4(*ipv4, where + "." + kIPv4))
            return problem;
    }
    if (const Value* dns = service.find(kDNS); dns)
        return checkDNS(*dns, where + "." + kDNS);
    return std::nullopt;
}

Problem checkSet(const Value& set, const std::string& where) {
    if (auto problem = onlyKnownKeys(set, where, {kName, kServices}))
        return problem;
    const std::string* name = stringAt(set, kName);
    if (!name || !isDisplayName(*name))
        return fault(where + "." + kName, "not a name");
    const Value* services = set.find(kServices);
    const Array* list = services ? services->arrayValue() : nullptr;
    if (!list)
        return fault(where + "." + kServices, "not an array");
    if (list->size() > kMaxServices)
        return fault(where + "." + kServices, "too many services");
    // Fresh for each set: "service-en0" may occur in two sets, but not twice in one.
    std::set<std::string> identifiers;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (auto problem = checkService((*list)[i], where + "." + kServices + "[" + std::to_string(i) + "]", identifiers))
            return problem;
    }
    return std::nullopt;
}

}  // namespace

// Sets is required, though it may be empty; CurrentSet is optional. The sets are checked first
// because CurrentSet is then looked up among them.
std::optional<std::string> NetworkConfigurationValidator::problemWith(const Value& document) {
    if (auto problem = onlyKnownKeys(document, "configuration", {kCurrentSet, kSets}))
        return problem;
    const Value* sets = document.find(kSets);
    const Dictionary* setList = sets ? sets->dictionaryValue() : nullptr;
    if (!setList)
        return fault(kSets, "not a dictionary");
    if (setList->size() > kMaxSets)
        return fault(kSets, "too many sets");
    for (const auto& [id, set] : *setList) {
        if (!isIdentifier(id, kMaxIdentifierBytes))
            return fault(kSets, "a set's identifier is not an identifier");
        if (auto problem = checkSet(set, std::string(kSets) + "." + id))
            return problem;
    }
    // When present it must be the identifier of an existing set, not its display name: "automatic"
    // rather than "Automatic" in the default document.
    if (const Value* current = document.find(kCurrentSet)) {
        const std::string* id = current->stringValue();
        if (!id || setList->find(*id) == setList->end())
            return fault(kCurrentSet, "not one of the sets");
    }
    return std::nullopt;
}

bool NetworkConfigurationValidator::isIPv4Address(std::string_view text) {
    if (text.empty() || text.size() > 15)
        return false;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    in_addr address{};
    return ::inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

bool NetworkConfigurationValidator::isIPAddress(std::string_view text) {
    // 45 is the longest IPv6 text, six groups of four digits with their colons (30) and a dotted
    // IPv4 tail (15). A NUL is refused because inet_pton would stop there and leave the rest
    // unread.
    if (text.empty() || text.size() > 45 || text.find('\0') != std::string_view::npos)
        return false;
    std::string copy(text);
    in6_addr address{};
    return isIPv4Address(text) || ::inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

// One final dot is allowed and not counted: "example.com." is judged as "example.com". A lone "."
// becomes empty and is refused.
bool NetworkConfigurationValidator::isHostName(std::string_view text) {
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    if (text.empty() || text.size() > kMaxHostNameBytes)
        return false;
    std::size_t start = 0;
    // The comparison includes size() so that an empty last label is seen. "a.." loses one dot and
    // becomes "a."; after "a", start is 2, equal to the size, and the empty label is refused.
    // After a proper last label start is size() + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view label = text.substr(start, end - start);
        // The empty() test must come first, since front() and back() need at least one character.
        // Underscores are refused here, unlike in identifiers.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; }))
            return false;
        start = end + 1;
    }
    return true;
}

bool NetworkConfigurationValidator::isInterfaceType(std::string_view text) { return isOneOf(text, kInterfaceTypes); }

bool NetworkConfigurationValidator::isDeviceName(std::string_view text) {
    return isIdentifier(text, kMaxDeviceNameBytes);
}

bool NetworkConfigurationValidator::isDHCPClientID(std::string_view text) {
    // Bytes above 0x7E fail whether char is signed or not: as negative values they miss the lower
    // bound, as positive ones the upper.
    return !text.empty() && text.size() <= kMaxDHCPClientIDBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace platform::netconfig
