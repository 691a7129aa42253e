/*
 * Turns the bytes of a package into pages and picture files in two passes. The first checks every
 * page and builds its ShowcaseContext without touching the disk; the second writes the pictures. A
 * malformed package therefore leaves no pictures behind, while a failed write can leave those
 * written before it, which the caller has to clear away.
 */
#include "platform/showcase/ShowcasePackage.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/showcase/ShowcaseProvider.h"

#include <algorithm>
#include <set>

namespace platform::showcase {
namespace {

constexpr std::string_view kPNGSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kMaximumPages = 64;

Error badPackage(std::string why) { return Error(kErrorDomain, kBadPackage, Value(std::move(why))); }

// A missing key and a value that is not text give the same empty result; the caller decides
// whether that is an error. Empty text is kept as text.
std::optional<std::string> optionalText(const Value& page, std::string_view key) {
    const Value* value = page.find(key);
    if (value && value->stringValue()) return *value->stringValue();
    return std::nullopt;
}

}  // namespace

bool ShowcasePackage::isPlainFileName(std::string_view name) {
    // Only the exact names "." and ".." are refused here; "..a.png" is an ordinary name. Refusing
    // "/" below also rules out absolute paths, and a NUL would cut the name short once it reaches
    // the system as a C string.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::variant<std::vector<ShowcaseContext>, Error> ShowcasePackage::unpack(std::string_view bytes,
                                                                         const std::filesystem::path& folder) {
    const auto package = plist::parse(bytes);
    if (!package) return badPackage("not a property list");
    const Value* pagesValue = package->find("Pages");
    const auto* pages = pagesValue ? pagesValue->arrayValue() : nullptr;
    if (!pages) return badPackage("no pages");
    if (pages->size() > kMaximumPages) return badPackage("too many pages");

    std::vector<ShowcaseContext> contexts;
    std::set<std::string> identifiers;
    std::set<std::string> names;
    for (const Value& page : *pages) {
        ShowcaseContext context;
        const auto identifier = optionalText(page, "Identifier");
        const auto name = optionalText(page, "ImageName");
        const Value* image = page.find("Image");
        // insert() reports false for a value already in the set, so this one test refuses a
        // repeated identifier as well.
        if (!identifier || identifier->empty() || !identifiers.insert(*identifier).second)
            return badPackage("a page without a unique identifier");
        // A repeated name is refused too, since the second picture would overwrite the first.
        if (!name || !isPlainFileName(*name) || !names.insert(*name).second)
            return badPackage("a picture named outside the folder");
        if (!image || !image->dataValue()) return badPackage("a page without a picture");
        const Data& png = *image->dataValue();
        // The size test keeps std::equal from reading past a short picture. The cast is needed
        // where char is signed: the byte 0x89 would be -119 there and never equal 137.
        if (png.size() < kPNGSignature.size() ||
            !std::equal(kPNGSignature.begin(), kPNGSignature.end(), png.begin(),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            return badPackage("a picture that is not PNG");
        context.identifier = *identifier;
        context.title = optionalText(page, "Title");
        context.body = optionalText(page, "Body");
        if (const Value* duration = page.find("Duration")) {
            // A duration outside the range does not refuse the package: 0 or 601 leaves the
            // default of 5 seconds, while 600 is accepted.
            if (auto seconds = duration->realValue(); seconds && *seconds > 0 && *seconds <= 600) context.duration = *seconds;
        }
        context.imagePath = folder / *name;
        contexts.push_back(std::move(context));
    }

    for (std::size_t i = 0; i < contexts.size(); ++i) {
        // Each page added exactly one context, so index i means the same page in both lists, and
        // the first pass has shown that both pointers here are set.
        const Data& png = *(*pages)[i].find("Image")->dataValue();
        Error error;
        fs::WriteOptions options;
        options.mode = 0600;
        if (!fs::writeFileAtomically(contexts[i].imagePath,
                                     std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), options,
                                     &error))
            return Error(kErrorDomain, kStorageFailed, Value("a picture could not be written"));
    }
    return contexts;
}

}  // namespace platform::showcase
