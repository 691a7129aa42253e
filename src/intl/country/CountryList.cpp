/*
 * Turns ISO codes into dictionary records and joins them into the rows of the table. The
 * suggestions and the full list go through the same routine with the same locale, so a country
 * carries one name in both places, and the accessors read rows back by key.
 */
#include "intl/country/CountryList.h"

#include "platform/locale/NameCollator.h"
#include "platform/locale/RegionInfo.h"

#include <algorithm>

using platform::Array;
using platform::Value;

Array CountryList::recordsForCodes(const std::vector<std::string>& codes, const std::string& localeIdentifier) {
    Array records;
    for (const std::string& code : codes) {
        const auto name = platform::locale::RegionInfo::displayName(code, localeIdentifier);
        if (!name) continue;
        records.push_back(Value::dictionary({{kCodeKey, Value(code)}, {kNameKey, Value(*name)}}));
    }
    return records;
}

Array CountryList::build(const std::vector<std::string>& suggestedCodes, const std::string& localeIdentifier) {
    Array all = recordsForCodes(platform::locale::RegionInfo::isoCountryCodes(), localeIdentifier);
    const platform::locale::NameCollator collator(localeIdentifier);
    // Compares names by the locale's collation, not by bytes; equal names keep the order of the
    // region codes.
    std::stable_sort(all.begin(), all.end(),
                     [&](const Value& a, const Value& b) { return collator.less(nameOf(a), nameOf(b)); });
    if (suggestedCodes.empty()) return all;
    Array list = recordsForCodes(suggestedCodes, localeIdentifier);
    // The test counts the codes given, not the records made: {"FR", "US"} gives two rows, the
    // separator, then the full list, while {"FR"} gives one row and no separator.
    if (suggestedCodes.size() >= 2) list.push_back(Value::dictionary({{kSeparatorKey, Value(true)}}));
    list.insert(list.end(), all.begin(), all.end());
    return list;
}

bool CountryList::isSeparator(const Value& record) {
    const Value* flag = record.find(kSeparatorKey);
    // A country record lacks the key and so answers false.
    return flag && flag->boolValue() && *flag->boolValue();
}

std::string CountryList::codeOf(const Value& record) {
    const Value* code = record.find(kCodeKey);
    return code && code->stringValue() ? *code->stringValue() : std::string();
}

std::string CountryList::nameOf(const Value& record) {
    const Value* name = record.find(kNameKey);
    return name && name->stringValue() ? *name->stringValue() : std::string();
}
