#pragma once
// The order of names shown to people, as a reader of one locale expects it
// ("Åland" with the A's in English, after "Z" in Swedish), through ICU's
// collation. Built once per list; one object per thread.

#include <memory>
#include <string>

namespace platform::locale {

class NameCollator {
public:
    explicit NameCollator(const std::string& localeIdentifier);
    ~NameCollator();
    NameCollator(NameCollator&&) noexcept;
    NameCollator& operator=(NameCollator&&) noexcept;

    // Whether `a` sorts before `b`; byte order when the locale has no collation.
    bool less(const std::string& a, const std::string& b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::locale
