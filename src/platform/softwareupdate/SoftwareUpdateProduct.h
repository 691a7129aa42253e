#pragma once
// An update product of the operating-system update service, as callers hold
// it: a property-list dictionary, so it can be kept, compared and shown
// without a class of its own. The keys below are the fields setup reads; an
// absent or mistyped field reads as nothing (texts) or false (flags).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::softwareupdate {

inline constexpr const char* kProductTitle = "title";
inline constexpr const char* kProductVersionString = "versionString";
inline constexpr const char* kProductMarketingVersion = "productMarketingVersion";
inline constexpr const char* kProductBuildVersion = "productBuildVersion";
inline constexpr const char* kProductMandatoryUpdateOptional = "mandatoryUpdateOptional";
inline constexpr const char* kProductLicenseAgreementText = "licenseAgreementText";
inline constexpr const char* kProductDeferredSetupDisabled = "deferredSetupDisabled";
inline constexpr const char* kProductDeferredSetupDisabledBuilds = "deferredSetupDisabledBuilds";
inline constexpr const char* kProductIconName = "iconName";
inline constexpr const char* kProductDocumentationBody = "documentationBody";
// The bytes the product needs on disk (a whole number).
inline constexpr const char* kProductDiskSpace = "diskSpace";
// The service's key of the product, and whether it brings a new major version.
inline constexpr const char* kProductKey = "productKey";
inline constexpr const char* kProductMajorUpdate = "majorUpdate";

using Products = std::vector<Value>;

// A text field; nothing when absent or not a text.
std::optional<std::string> productText(const Value& product, std::string_view key);
// A flag field; false when absent or not a boolean.
bool productFlag(const Value& product, std::string_view key);
// Whether the deferred setup path is disabled for the product on `build`:
// by its flag, or because `build` is in its list of disabled builds.
bool deferredSetupDisabledOnBuild(const Value& product, std::string_view build);
// A short text naming the product for log lines (title and version).
std::string productSummary(const Value& product);
std::string productsSummary(const Products& products);

}  // namespace platform::softwareupdate
