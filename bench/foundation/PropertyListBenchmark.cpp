// Writing and reading a property list of a 1,000-key dictionary, against the
// same document built and written, or parsed, with pugixml alone: the floor a
// property-list layer on top of pugixml would have.

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyList.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pugixml.hpp>

#include <string>

namespace {

using platform::Value;

// 1,000 keys whose values go round the kinds a preference file holds.
Value thousandKeyDictionary() {
    platform::Dictionary dict;
    for (int i = 0; i < 1000; ++i) {
        std::string key = fmt::format("corvane.setting.key{:04}", i);
        // 1,000 is 6 times 166 plus 4, so kinds 0 to 3 get 167 entries each and kinds 4 and 5 get
        // 166.
        switch (i % 6) {
            // The & and < have to be escaped on writing and decoded on parsing, so the strings
            // exercise both paths.
            case 0: dict.emplace(std::move(key), fmt::format("value number {} with some text & <markup>", i)); break;
            case 1: dict.emplace(std::move(key), std::int64_t{i} * 7919); break;
            case 2: dict.emplace(std::move(key), i / 7.0); break;
            case 3: dict.emplace(std::move(key), i % 2 == 0); break;
            case 4: dict.emplace(std::move(key), platform::Date::fromReferenceSeconds(i * 86400.0)); break;
            // The cast keeps the low eight bits, so i = 257 gives the byte 1. 48 is a multiple of
            // 3, so the base64 form is 64 characters with no padding.
            default: dict.emplace(std::move(key), platform::Data(48, static_cast<std::uint8_t>(i))); break;
        }
    }
    return Value(std::move(dict));
}

class StringWriter : public pugi::xml_writer {
public:
    // Keeps only a reference, so the string must outlive the writer.
    explicit StringWriter(std::string& out) : out_(out) {}
    // pugixml may hand over the document in several chunks, so each one is appended; assigning
    // would keep just the last.
    void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

// The same document, made with pugixml's tree and writer.
std::string writeWithPugixml(const Value& value) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    auto dict = plist.append_child("dict");
    for (const auto& [key, v] : *value.dictionaryValue()) {
        // A property-list dictionary pairs keys with values by position alone, so the key element
        // must come directly before its value.
        dict.append_child("key").text().set(key.c_str());
        switch (v.type()) {
            case Value::Type::String: dict.append_child("string").text().set(v.stringValue()->c_str()); break;
            case Value::Type::Integer:
                dict.append_child("integer").text().set(static_cast<long long>(*v.integerValue()));
                break;
            case Value::Type::Real: dict.append_child("real").text().set(*v.realValue()); break;
            case Value::Type::Bool: dict.append_child(*v.boolValue() ? "true" : "false"); break;
            case Value::Type::Date: dict.append_child("date").text().set(v.dateValue()->iso8601().c_str()); break;
            case Value::Type::Data:
                // The encoded string is a temporary that lives to the end of the statement; set
                // copies its characters into the tree before then.
                dict.append_child("data").text().set(platform::base64::encode(*v.dataValue()).c_str());
                break;
            // Another kind would leave a key with no value after it. thousandKeyDictionary makes
            // only the six kinds above, so extend both together.
            default: break;
        }
    }
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return out;
}

void BM_PropertyListSerialize(benchmark::State& state) {
    const Value value = thousandKeyDictionary();
    for (auto _ : state) benchmark::DoNotOptimize(platform::plist::serialize(value));
    state.SetItemsProcessed(state.iterations() * 1000);
    // Serializes once more after the timed loop, just to learn the size; the byte rate counts
    // output bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(platform::plist::serialize(value).size()));
}
BENCHMARK(BM_PropertyListSerialize);

void BM_PugixmlBuildAndWrite(benchmark::State& state) {
    const Value value = thousandKeyDictionary();
    for (auto _ : state) benchmark::DoNotOptimize(writeWithPugixml(value));
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(writeWithPugixml(value).size()));
}
BENCHMARK(BM_PugixmlBuildAndWrite);

void BM_PropertyListParse(benchmark::State& state) {
    const std::string xml = platform::plist::serialize(thousandKeyDictionary());
    for (auto _ : state) {
        auto value = platform::plist::parse(xml);
        if (!value) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PropertyListParse);

// Parsing the document into pugixml's tree only, without making values, with
// the options the property-list reader uses (white-space text kept).
void BM_PugixmlParse(benchmark::State& state) {
    const std::string xml = platform::plist::serialize(thousandKeyDictionary());
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a copy of its own, so xml stays unchanged for the next iteration. The
        // parse options come from the benchmark's argument.
        if (!doc.load_buffer(xml.data(), xml.size(), static_cast<unsigned>(state.range(0))))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
// The first run keeps text nodes that hold only white space and the second drops them, so the gap
// between the two is the cost of keeping such text.
BENCHMARK(BM_PugixmlParse)->Arg(pugi::parse_default | pugi::parse_ws_pcdata)->Arg(pugi::parse_default);

}  // namespace
