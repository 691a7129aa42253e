// The legal documents of the licence pane: which documents the list holds
// (warranty marker, mapping, form factor, pending update, nothing at all),
// how the warranty file is chosen, how document data becomes text, and the
// "more"/"less" link.

#include "legal/license/CollapsibleLicense.h"
#include "legal/license/LicenseContentViewController.h"
#include "legal/license/LicenseTextConversion.h"
#include "legal/license/WarrantyLocator.h"

#include "flow/state/HXMarkerFiles.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::Value;
namespace fs = std::filesystem;

// One file of the warranty mapping. ForMobile marks the file for machines with a battery.
Value entry(const char* file, bool mobile) { return Value::dictionary({{"Filename", file}, {"ForMobile", mobile}}); }

class LicenseDocumentsTest : public ::testing::Test {
protected:
    LicenseDocumentsTest() {
        resources = root.path() / "resources" / "legal";
        // Made before any file is put there, because an output stream does not create missing
        // folders. The call makes the parents as well.
        fs::create_directories(resources / "Warranties");
        put("KivoraSoftwareLicense.html", "<html><body><p>System licence</p></body></html>");
        put("PrivacyPolicy.html", "<html><body><p>Privacy words</p></body></html>");
        put("Warranties/Desk.html", "<p>Desk warranty</p>");
        put("Warranties/Lap.html", "<p>Lap warranty</p>");
        put("Warranties/Desk-fr.html", "<p>Garantie</p>");
        // The mapping has two shapes: "en" leads straight to a list of files, while the country
        // "FR" leads to a dictionary of languages and from there to a list.
        mapping(Value::dictionary({{"en", Value::array({entry("Lap.html", true), entry("Desk.html", false)})},
                                   {"FR", Value::dictionary({{"fr", Value::array({entry("Desk-fr.html", false)})}})}}));
        // There is no "en_GB" key in this mapping, so a British preference comes down to the "en"
        // list.
        platform::StringTable::setPreferredLanguages({"en-GB"});
        // Marker answers are cached beyond one test. They are cleared here and again in the
        // destructor, so neither an earlier test nor a later one sees the wrong answer.
        HXResetMarkerCachesForTesting();
    }
    ~LicenseDocumentsTest() override {
        platform::StringTable::setPreferredLanguages({});
        HXResetMarkerCachesForTesting();
    }
    // Replaces any file of that name. The stream is a temporary and closes at the end of the
    // statement, so the text can be read at once.
    void put(const std::string& name, const std::string& text) { std::ofstream(resources / name) << text; }
    void mapping(const Value& value) { put("Warranty Mapping.plist", platform::plist::serialize(value)); }
    // Creates the marker under the temporary root. An answer already cached does not change with
    // it, so a test that has listed the documents before must clear the caches too.
    void warrantyMarker() { root.write(kHXShowHardwareWarrantyCookiePath, ""); }

    // Makes one line for each document, for example "Privacy: Privacy words", with "?" where the
    // type is missing. The documents are created anew each time, so a second listing sees what has
    // changed since.
    std::vector<std::string> listed(LicenseContentViewController& content) const {
        std::vector<std::string> found;
        for (const auto& license : content.createLicenseObjects())
            found.push_back(license->licenseType.value_or("?") + ": " + license->fullText.plainText());
        return found;
    }
    // Replaces the controller, so a reference from an earlier call no longer holds. After setting
    // something on the result, a test goes on with *controller; calling content() again would lose
    // the setting. The battery flag is copied into the callback, which outlives this call.
    LicenseContentViewController& content(bool battery = false) {
        controller = std::make_unique<LicenseContentViewController>();
        controller->setResourceFolder(resources);
        controller->setHasBattery([battery] { return battery; });
        return *controller;
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    fs::path resources;
    std::unique_ptr<LicenseContentViewController> controller;
};

TEST_F(LicenseDocumentsTest, TheListFollowsTheWarrantyMarkerAndTheFormFactor) {
    using List = std::vector<std::string>;
    EXPECT_EQ(listed(content()), (List{"Kivora: System licence", "Privacy: Privacy words"})) << "no warranty marker";
    warrantyMarker();
    // The listing above has already asked for the marker, so the cached "no" has to go before the
    // new file can count.
    HXResetMarkerCachesForTesting();
    EXPECT_EQ(listed(content(false)), (List{"Kivora: System licence", "Privacy: Privacy words", "Hardware: Desk warranty"}));
    EXPECT_EQ(listed(content(true)).back(), "Hardware: Lap warranty");
    // The preferred language is English and FR offers French alone, so the lookup takes the first
    // language the country has.
    content().setCountryCode("FR");
    EXPECT_EQ(listed(*controller).back(), "Hardware: Garantie") << "the country's entry, through its first key";
    fs::remove(resources / "Warranty Mapping.plist");
    // The new controller has no country and finds no mapping, which leaves the system licence and
    // the privacy text.
    EXPECT_EQ(listed(content()).size(), 2u) << "no mapping: no warranty, even with the marker";
}

TEST_F(LicenseDocumentsTest, ADeferredUpdateReplacesTheSystemLicenceOnlyWithATextOfItsOwn) {
    auto updates = std::make_shared<fakes::FakeSoftwareUpdateManager>();
    updates->answers.set("requiresDeferredMandatoryUpdate", true);
    updates->answers.set("deferredMandatoryUpdateProduct",
                         std::optional<Value>(Value::dictionary({{"licenseAgreementText", "Update licence"}})));
    content().setSoftwareUpdateManager(updates);
    EXPECT_EQ(listed(*controller).front(), "Kivora: Update licence");

    // The product is still there but has no licence text. The same controller is used again, so
    // the update manager has to be asked at every listing.
    updates->answers.set("deferredMandatoryUpdateProduct", std::optional<Value>(Value::dictionary()));
    EXPECT_EQ(listed(*controller).front(), "Kivora: System licence") << "no product text: the system licence stays";
}

TEST_F(LicenseDocumentsTest, AnUpdateBeforeAMigrationNarrowsTheListToItsOwnExpandedLicence) {
    auto updates = std::make_shared<fakes::FakeSoftwareUpdateManager>();
    const std::optional<Value> inlineProduct(Value::dictionary({{"licenseAgreementText", "Inline licence"}}));
    updates->answers.set("migrationInlineUpdateProduct", inlineProduct);
    content().setSoftwareUpdateManager(updates);
    EXPECT_EQ(listed(*controller).size(), 2u) << "an inline product alone narrows nothing";

    // Both answers are needed: a product, and the word that its licence must be shown.
    updates->answers.set("needsToShowSLAForMigrationInlineUpdateProduct", true);
    const auto narrowed = controller->createLicenseObjects();
    ASSERT_EQ(narrowed.size(), 1u);
    EXPECT_EQ(narrowed.front()->fullText.plainText(), "Inline licence");
    EXPECT_TRUE(narrowed.front()->expanded());

    // The list stays narrowed to one document even without a text from the product; the system
    // licence fills the place.
    updates->answers.set("migrationInlineUpdateProduct", std::optional<Value>(Value::dictionary()));
    EXPECT_EQ(listed(*controller), (std::vector<std::string>{"Kivora: System licence"}))
        << "an empty text keeps the system licence";
}

TEST_F(LicenseDocumentsTest, WithoutAnyDocumentTheListIsEmptyNeverAPlaceholder) {
    // With no warranty marker set, these two files are all the list could hold.
    fs::remove(resources / "KivoraSoftwareLicense.html");
    fs::remove(resources / "PrivacyPolicy.html");
    EXPECT_TRUE(content().createLicenseObjects().empty());

    put("PrivacyPolicy.html", "<p>Only one</p>");
    const auto one = content().createLicenseObjects();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one.front()->expanded()) << "a single document starts expanded";
}

TEST_F(LicenseDocumentsTest, OnlineDocumentsComeFirstAndAddTheirTypes) {
    // The online privacy text takes the place of the local file, the type "Extra" is added at the
    // end, and "Missing" has no content and is left out. No system licence came online, so that
    // one still comes from the folder.
    controller = std::make_unique<LicenseContentViewController>(Value::array(
        {Value::dictionary({{"type", "Privacy"}, {"content", "Online privacy"}, {"contentType", "text/plain"},
                            {"title", "Privacy online"}, {"description", "short"}}),
         Value::dictionary({{"type", "Extra"}, {"content", "{\\rtf1 Extra terms}"}, {"contentType", "text/rtf"}}),
         Value::dictionary({{"type", "Missing"}})}));
    controller->setResourceFolder(resources);
    EXPECT_TRUE(controller->startedAsOnlineData());
    EXPECT_EQ(listed(*controller),
              (std::vector<std::string>{"Kivora: System licence", "Privacy: Online privacy", "Extra: Extra terms"}));
}

TEST_F(LicenseDocumentsTest, TheWarrantyFileIsChosenByCountryLanguageAndFormFactor) {
    struct Case {
        const char* name;
        Value mapping;
        std::string country;
        std::vector<std::string> languages;
        bool battery;
        std::optional<std::string> expected;
    };
    // The battery file comes first and the other last, so a wrong form factor gives the wrong name
    // and cannot pass by chance.
    const Value both = Value::array({entry("Lap.html", true), entry("Desk.html", false)});
    // The cases follow the order of the search: the country's entry, the locale key such as
    // "en_GB", the language, and English at the end. Japanese in JP thus gets the English list.
    // The last cases give nothing: the file must exist, stay inside the folder, and belong to a
    // language that was asked for or to English.
    const Case cases[] = {
        {"country and language", Value::dictionary({{"FR", Value::dictionary({{"fr", Value::array({entry("Desk-fr.html", false)})}})}}),
         "FR", {"fr-FR"}, false, "Desk-fr.html"},
        {"country without the language: its first key",
         Value::dictionary({{"FR", Value::dictionary({{"de", Value::array({entry("Desk-fr.html", false)})}})}}), "FR",
         {"en"}, false, "Desk-fr.html"},
        {"the locale key", Value::dictionary({{"en_GB", both}}), "US", {"en-GB"}, true, "Lap.html"},
        {"last, English", Value::dictionary({{"en", both}}), "JP", {"ja"}, false, "Desk.html"},
        {"no form-factor match: the last entry",
         Value::dictionary({{"en", Value::array({entry("Lap.html", true), entry("Desk-fr.html", true)})}}), "", {"en"},
         false, "Desk-fr.html"},
        {"a file that is not there", Value::dictionary({{"en", Value::array({entry("Gone.html", false)})}}), "", {"en"},
         false, std::nullopt},
        {"a name that leaves the folder", Value::dictionary({{"en", Value::array({entry("../PrivacyPolicy.html", false)})}}),
         "", {"en"}, false, std::nullopt},
        {"nothing for the language at all", Value::dictionary({{"de", both}}), "", {"fr"}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapping(c.mapping);
        // Counts how often the locator asks about the battery. Once at most is allowed for a
        // lookup, and a lookup that finds no list need not ask.
        int batteryQuestions = 0;
        WarrantyLocator locator(resources, c.languages, [&] {
            ++batteryQuestions;
            return c.battery;
        });
        const auto path = locator.pathToHardwareWarranty(c.country);
        // Just the file name is compared, since the folder is a temporary one.
        EXPECT_EQ(path ? std::optional<std::string>(path->filename().string()) : std::nullopt, c.expected);
        EXPECT_LE(batteryQuestions, 1);
    }
}

TEST_F(LicenseDocumentsTest, DocumentDataBecomesTextByItsType) {
    struct Case {
        std::string data;
        const char* mime;
        std::optional<std::string> expected;
    };
    // The byte 0xff never occurs in UTF-8, so that text is refused as a whole and not repaired.
    // The space after \xff is needed: the b of "bytes" is a hexadecimal digit and would join the
    // escape. Images and scripts vanish from HTML with their contents. RTF with an open brace, an
    // unknown type and empty data give no text.
    const Case cases[] = {
        {"plain words", "text/plain", "plain words"},
        {"bad \xff bytes", "text/plain", std::nullopt},
        {"<p>Hi <img src=\"http://example.invalid/x.png\"><script>alert(1)</script>there</p>", "text/html", "Hi there"},
        {"{\\rtf1 Bold {\\b text}}", "text/rtf", "Bold text"},
        {"{\\rtf1 unbalanced", "text/rtf", std::nullopt},
        {"words", "application/pdf", std::nullopt},
        {"", "text/plain", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto text = LicenseTextConversion::attributedStringWithData(c.data, c.mime, true);
        EXPECT_EQ(text ? std::optional<std::string>(text->plainText()) : std::nullopt, c.expected);
    }
}

TEST_F(LicenseDocumentsTest, OnlyTheExpansionLinkTogglesTheDocument) {
    CollapsibleLicense license;
    license.summaryText = platform::ui::StyledText("Short");
    license.fullText = platform::ui::StyledText("The whole text");
    int changes = 0;
    auto observation = license.changed.connect([&] { ++changes; });
    // While collapsed, the text is the summary followed by the link word. Expanded, it is the full
    // text followed by "less".
    EXPECT_EQ(license.currentLicenseText().plainText(), "Short more");
    EXPECT_EQ(license.currentLicenseText().links(), std::vector<std::string>{CollapsibleLicense::kExpansionMarker});

    // True comes back for a foreign link as well, so the return value does not tell whether the
    // document was toggled; expanded() does.
    EXPECT_TRUE(license.clickedOnLink("https://example.invalid/"));
    EXPECT_FALSE(license.expanded());
    EXPECT_TRUE(license.clickedOnLink(CollapsibleLicense::kExpansionMarker));
    EXPECT_TRUE(license.expanded());
    EXPECT_EQ(license.currentLicenseText().plainText(), "The whole text less");
    // Two links were clicked and one change was signalled, so a foreign link does not make
    // observers redraw.
    EXPECT_EQ(changes, 1);
}

}  // namespace
