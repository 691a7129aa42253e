#pragma once
// The safety-and-handling document view's region test: whether a region's
// rules require the safety-and-handling notice during setup, and the notice's
// text. The facts are the root's "var/lib/arvenel/services/safety-notice.plist":
//
//   RegionsRequiringNotice  array of ISO region codes ("KR", "BR")
//   NoticeText              the notice (optional; a short English text otherwise)
//
// A missing or unreadable file requires the notice nowhere. Region codes
// compare without regard to case. Any thread; the file is read at every call.

#include <optional>
#include <string>

namespace platform::safety {

class SafetyNoticeRegions {
public:
    static constexpr const char* kServiceFile = "/var/lib/arvenel/services/safety-notice.plist";

    // The view's class-level test; the language does not change the answer
    // here, and no region never requires the notice.
    static bool requiresNotice(const std::optional<std::string>& languageCode,
                               const std::optional<std::string>& regionCode);

    // The notice for a language and region.
    static std::string noticeText(const std::optional<std::string>& languageCode,
                                  const std::optional<std::string>& regionCode);
};

}  // namespace platform::safety
