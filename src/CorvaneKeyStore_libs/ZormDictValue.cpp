/*
 * Checks one DER element's tag and body length before converting it into a dictionary entry, so a
 * malformed value leaves its key as it was.
 */
#include "CorvaneKeyStore_libs/ZormDictValue.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"

void zorm_dict_add_der_value(platform::Value& dictionary, const std::string& key, ZormDerValueType type,
                             const std::uint8_t* begin, const std::uint8_t* end) {
    platform::Dictionary* dict = dictionary.dictionaryValue();
    if (!begin || !end || !dict) return;
    zorm::der::Element e;
    switch (type) {
    case ZormDerValueType::Number:
        // A body of 1 to 8 bytes fits a signed 64-bit number; 2 to the 63rd needs a ninth, leading
        // zero byte and is not added.
        if (zorm::der::readElement(begin, end, DER_TAG_INTEGER, e) && e.bodyLength() >= 1 && e.bodyLength() <= 8)
            (*dict)[key] = der_read_integer(begin, end);
        break;
    case ZormDerValueType::Boolean:
        if (zorm::der::readElement(begin, end, DER_TAG_BOOLEAN, e) && e.bodyLength() == 1)
            (*dict)[key] = der_read_bool(begin, end);
        break;
    case ZormDerValueType::Data:
        if (zorm::der::readElement(begin, end, DER_TAG_OCTET_STRING, e))
            (*dict)[key] = platform::Data(e.body, e.end);
        break;
    }
}
