/*
 * Keeps one formatted text and one number in static storage for the whole process.
 */
#include "CorvaneKeyStore_libs/ZormTag.h"

#include <cstdarg>
#include <cstdio>

namespace {

char tagText[32];
uint64_t tagValue;

}  // namespace

extern "C" {

void zorm_set_tag(const char* format, ...) {
    if (!format) {
        tagText[0] = '\0';
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(tagText, sizeof tagText, format, args);
    va_end(args);
}

const char* zorm_tag(void) {
    // This points at the shared buffer, so the next zorm_set_tag changes the text behind it.
    return tagText;
}

void zorm_set_value(uint64_t value) {
    tagValue = value;
}

uint64_t zorm_value(void) {
    return tagValue;
}

}  // extern "C"
