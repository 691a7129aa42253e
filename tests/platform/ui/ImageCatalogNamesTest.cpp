// The built-in symbols carry plain names of our own: what they picture, in
// words anyone would choose.

#include "platform/ui/ImageCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ui::ImageCatalog;

TEST(ImageCatalogNamesTest, SymbolsAreKnownByPlainNames) {
    const ImageCatalog catalog;
    for (const std::string name : {"fingerprint", "warning", "hand", "person.circle", "info.circle", "checkmark",
                                   "chevron.left", "laptopcomputer", "desktopcomputer", "wifi", "gear"}) {
        EXPECT_TRUE(catalog.symbol(name).has_value()) << name;
    }
    for (const std::string retired : {"touchid", "exclamationmark.triangle", "hand.raised", "person.crop.circle"}) {
        EXPECT_FALSE(catalog.symbol(retired).has_value()) << retired;
    }
}

}  // namespace
