/*
 * Reads single fields out of a product's dictionary and builds short texts for logs. The lookups
 * check that the key exists and that its value has the wanted type before using it, so callers can
 * pass incomplete products.
 */
#include "platform/softwareupdate/SoftwareUpdateProduct.h"

#include <fmt/format.h>

namespace platform::softwareupdate {

std::optional<std::string> productText(const Value& product, std::string_view key) {
    const Value* value = product.find(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

bool productFlag(const Value& product, std::string_view key) {
    const Value* value = product.find(key);
    return value && value->boolValue() && *value->boolValue();
}

bool deferredSetupDisabledOnBuild(const Value& product, std::string_view build) {
    // The flag decides first, so it holds for an empty build too.
    if (productFlag(product, kProductDeferredSetupDisabled)) return true;
    const Value* builds = product.find(kProductDeferredSetupDisabledBuilds);
    const auto* list = builds ? builds->arrayValue() : nullptr;
    // An empty build stops here, otherwise it would match an empty text in the list.
    if (!list || build.empty()) return false;
    for (const Value& entry : *list) {
        if (entry.stringValue() && *entry.stringValue() == build) return true;
    }
    return false;
}

std::string productSummary(const Value& product) {
    return fmt::format("<{} {}>", productText(product, kProductTitle).value_or("(untitled)"),
                       productText(product, kProductVersionString).value_or("(no version)"));
}

// Products A 1.0 and B 2.0 give "(<A 1.0>, <B 2.0>)"; an empty list gives "()".
std::string productsSummary(const Products& products) {
    std::string text = "(";
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (i) text += ", ";
        text += productSummary(products[i]);
    }
    return text + ")";
}

}  // namespace platform::softwareupdate
