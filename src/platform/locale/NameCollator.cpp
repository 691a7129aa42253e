/*
 * Compares names by ICU collation for one locale, and by bytes wherever ICU cannot help. The
 * constructor makes the collator once and less() reuses it for each comparison.
 */
#include "platform/locale/NameCollator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>

namespace platform::locale {

struct NameCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameCollator::NameCollator(const std::string& localeIdentifier) {
    std::string id = localeIdentifier;
    std::replace(id.begin(), id.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    impl_ = std::make_unique<Impl>();
    impl_->collator.reset(icu::Collator::createInstance(icu::Locale::createCanonical(id.c_str()), status));
    // A null collator is the mark of failure that less() tests, so construction itself reports no
    // error.
    if (U_FAILURE(status)) impl_->collator.reset();
}

NameCollator::~NameCollator() = default;
NameCollator::NameCollator(NameCollator&&) noexcept = default;
NameCollator& NameCollator::operator=(NameCollator&&) noexcept = default;

bool NameCollator::less(const std::string& a, const std::string& b) const {
    // The holder is null too after this object has been moved from; byte order then still gives an
    // answer.
    if (!impl_ || !impl_->collator) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = impl_->collator->compareUTF8(a, b, status);
    return U_SUCCESS(status) ? result == UCOL_LESS : a < b;
}

}  // namespace platform::locale
