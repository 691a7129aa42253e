// The showcase's package and private folder: a package is taken only when it
// is the one the root-owned facts name, it is read as data, and nothing it
// names lands outside the private folder.

#include "platform/showcase/ShowcaseAssetStore.h"
#include "platform/showcase/ShowcasePackage.h"
#include "platform/showcase/ShowcaseProvider.h"
#include "platform/showcase/ShowcaseSource.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using platform::Data;
using platform::Value;
using namespace platform::showcase;

// The string opens with the eight bytes of the PNG signature and goes on with plain text. Its
// length is given by hand as 25, eight plus seventeen, so the count has to follow any change to
// the text.
Value png() {
    const std::string bytes("\x89PNG\r\n\x1a\nrest of a picture", 25);
    return Value(Data(bytes.begin(), bytes.end()));
}

// Body is built from imageName before that name is moved into ImageName; in the other order the
// text would come from a moved-from string. So page("one", "one.png") gets the body "About
// one.png". Without a title the Title key is left out altogether, not written empty.
Value page(std::string identifier, std::string imageName, std::optional<std::string> title = std::nullopt) {
    Value dict;
    dict["Identifier"] = Value(std::move(identifier));
    dict["Body"] = Value("About " + imageName);
    dict["ImageName"] = Value(std::move(imageName));
    dict["Image"] = png();
    if (title) dict["Title"] = Value(*title);
    return dict;
}

std::string package(std::initializer_list<Value> pages) {
    return platform::plist::serialize(Value::dictionary({{"Pages", Value::array(pages)}}));
}

// One page has a title and the other has none, so loading this package covers both states of the
// optional field.
std::string goodPackage() { return package({page("cover", "cover.png", "New in this version"), page("one", "one.png")}); }

void writeFacts(const testing_support::TempRoot& root, const std::string& digest,
                const std::string& url = "https://127.0.0.1:8443/showcase.plist") {
    root.write(ShowcaseSource::kServiceFile,
               platform::plist::serialize(Value::dictionary({{"ServerURL", Value(url)}, {"PackageDigest", Value(digest)}})));
}

TEST(ShowcaseAssetStore, APackageIsKeptAndLoadedOnlyWhenItIsTheNamedOne) {
    testing_support::TempRoot root;
    const std::string bytes = goodPackage();
    // install() returns an error when it refuses and an empty optional when it keeps the package,
    // so has_value() means refusal. This digest has the right length but does not match the bytes.
    EXPECT_TRUE(ShowcaseAssetStore::install(bytes, std::string(64, '0')).has_value()) << "another digest";
    EXPECT_FALSE(std::filesystem::exists(ShowcaseAssetStore::folder() / "current" / "package.plist"));

    ASSERT_FALSE(ShowcaseAssetStore::install(bytes, sha256Hex(bytes)).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(ShowcaseAssetStore::folder().c_str(), &info), 0);
    // st_mode also carries the file type, which the mask drops; what is left must be read, write
    // and search for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is private";

    auto loaded = ShowcaseAssetStore::load(sha256Hex(bytes));
    ASSERT_TRUE(std::holds_alternative<std::vector<ShowcaseContext>>(loaded));
    const auto& pages = std::get<std::vector<ShowcaseContext>>(loaded);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "New in this version");
    EXPECT_FALSE(pages[1].title.has_value());
    EXPECT_EQ(pages[1].body, "About one.png");
    EXPECT_TRUE(std::filesystem::exists(pages[1].imagePath));
    EXPECT_EQ(pages[1].imagePath.parent_path(), ShowcaseAssetStore::folder() / "current");

    // Changed after it was kept: refused when used.
    auto changed = ShowcaseAssetStore::load(sha256Hex(bytes + " "));
    // The kept file itself is untouched: asking with the digest of the same bytes plus one space
    // makes content and expected digest differ, as a change to the file would. The check made by
    // install() does not stand in for the one in load().
    ASSERT_TRUE(std::holds_alternative<platform::Error>(changed));
    EXPECT_EQ(std::get<platform::Error>(changed).code, kDigestMismatch);

    EXPECT_FALSE(ShowcaseAssetStore::remove().has_value());
    auto gone = ShowcaseAssetStore::load(sha256Hex(bytes));
    ASSERT_TRUE(std::holds_alternative<platform::Error>(gone));
    EXPECT_EQ(std::get<platform::Error>(gone).code, kNoAsset);
    EXPECT_FALSE(ShowcaseAssetStore::remove().has_value()) << "nothing kept is no failure";
}

TEST(ShowcaseAssetStore, PicturesNamedOutsideTheFolderRefuseThePackage) {
    testing_support::TempRoot root;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Spelled out by hand because page() always puts the PNG signature into Image, while this
    // picture holds the bytes GIF8.
    const std::string notPNG = platform::plist::serialize(Value::dictionary(
        {{"Pages", Value::array({Value::dictionary({{"Identifier", Value("a")},
                                                     {"ImageName", Value("a.png")},
                                                     {"Image", Value(Data{'G', 'I', 'F', '8'})}})})}}));
    const Case cases[] = {
        {"absolute path", package({page("a", "/etc/passwd")})},
        {"parent folder", package({page("a", "..")})},
        {"path through the parent", package({page("a", "../../escaped.png")})},
        {"sub-folder", package({page("a", "sub/a.png")})},
        {"empty name", package({page("a", "")})},
        {"same name twice", package({page("a", "a.png"), page("b", "a.png")})},
        {"same page twice", package({page("a", "a.png"), page("a", "b.png")})},
        {"not PNG", notPNG},
        {"not a package", "<plist><dict><key>Pages</key><string>x</string></dict></plist>"},
        {"not a property list", "#!/bin/sh\nrm -rf /\n"},
    };
    for (const Case& c : cases) {
        // Each package is offered under its own true digest, so a digest mismatch cannot be what
        // refuses it; kBadPackage has to come from the contents.
        const auto result = ShowcaseAssetStore::install(c.bytes, sha256Hex(c.bytes));
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->code, kBadPackage) << c.name;
        // A refusal must leave nothing half kept. No case succeeds, so the folder stays absent
        // through the whole loop.
        EXPECT_FALSE(std::filesystem::exists(ShowcaseAssetStore::folder() / "current")) << c.name;
    }
    // Taken from folder()/current, the name ../../escaped.png climbs out of current and then out
    // of the folder, which ends in the folder's parent.
    EXPECT_FALSE(std::filesystem::exists(ShowcaseAssetStore::folder().parent_path() / "escaped.png"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "escaped.png"));
    for (const char* name : {"a.png", "cover-1.png", ".hidden.png"}) EXPECT_TRUE(ShowcasePackage::isPlainFileName(name)) << name;
}

TEST(ShowcaseSource, FactsAreTakenOnlyFromARootOwnedFileWithAnHTTPSServerAndADigest) {
    testing_support::TempRoot root;
    const std::string digest = sha256Hex("x");
    auto none = ShowcaseSource::read();
    ASSERT_TRUE(std::holds_alternative<platform::Error>(none)) << "no facts";

    writeFacts(root, digest);
    auto read = ShowcaseSource::read();
    ASSERT_TRUE(std::holds_alternative<ShowcaseSource>(read));
    EXPECT_EQ(std::get<ShowcaseSource>(read).packageDigest, digest);

    struct Case {
        const char* name;
        std::string url;
        std::string digest;
    };
    // Each case spoils one fact and keeps the other well formed. "abc" is hexadecimal but far too
    // short, while the 64 letters z have the right length but are not hexadecimal, so length and
    // alphabet are tested apart.
    for (const Case& c : {Case{"plain http", "http://127.0.0.1/showcase.plist", digest},
                          Case{"a file", "file:///etc/passwd", digest}, Case{"short digest", "https://h/p", "abc"},
                          Case{"not hexadecimal", "https://h/p", std::string(64, 'z')}}) {
        writeFacts(root, c.digest, c.url);
        EXPECT_TRUE(std::holds_alternative<platform::Error>(ShowcaseSource::read())) << c.name;
    }

    // Good facts are written again first, so the mode 0666 set next is what turns them down, not
    // the last bad case of the loop.
    const auto file = root.write(ShowcaseSource::kServiceFile,
                                 platform::plist::serialize(Value::dictionary(
                                     {{"ServerURL", Value("https://h/p")}, {"PackageDigest", Value(digest)}})));
    ::chmod(file.c_str(), 0666);
    EXPECT_TRUE(std::holds_alternative<platform::Error>(ShowcaseSource::read())) << "others may write the facts";
}

TEST(ShowcaseSource, DigestsAreSHA256) {
    // The widely published SHA-256 result for "abc" pins both the algorithm and the lower-case
    // hexadecimal form that the other digest comparisons rest on.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
