// The built-in symbols carry plain names of our own: what they picture, in
// words anyone would choose. A name the catalogue does not know answers
// nothing, or the fallback the caller names.

#include "platform/ui/ImageCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ui::ImageCatalog;

TEST(ImageCatalogNamesTest, SymbolsAreKnownByPlainNames) {
    const ImageCatalog catalog;
    for (const std::string name : {"fingerprint", "warning", "hand", "person.circle", "info.circle", "checkmark",
                                   "chevron.left", "laptopcomputer", "laptrel.gen1", "desktopcomputer", "wifi", "gear"}) {
        EXPECT_TRUE(catalog.symbol(name).has_value()) << name;
    }
}

TEST(ImageCatalogNamesTest, AnUnknownNameAnswersNothingOrTheFallback) {
    const ImageCatalog catalog;
    EXPECT_FALSE(catalog.symbol("no-such-symbol").has_value());
    EXPECT_EQ(catalog.symbol("no-such-symbol", "warning").symbolName(), "warning");
    EXPECT_EQ(catalog.symbol("no-such-symbol", "no-such-fallback").symbolName(), "questionmark");
}

}  // namespace
