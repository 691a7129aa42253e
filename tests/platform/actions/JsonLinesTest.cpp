/*
 * Checks how values are turned into single lines of JSON and appended to a log file, and how
 * actions are recorded on top of that. Encoding is tested on its own first, then appending from
 * several threads, then the action log, whose entries are read back from disk and parsed. Each
 * test that touches a file makes its own temporary root before anything is written, since the
 * log's path is resolved under that root.
 */
#include "platform/actions/ActionLog.h"
#include "platform/actions/JsonLineWriter.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace platform::actions {
namespace {

// Parses each line separately. A line that was cut short or mixed with another makes the parser
// throw, which fails the calling test.
std::vector<nlohmann::json> readLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(JsonLineWriter, EncodesEveryValueTypeOnOneLine) {
    struct Case {
        Value value;
        const char* json;
    };
    // Strings escape their line breaks, so the real newline in the fifth case comes out as a
    // backslash and an n. Dictionary keys come out in sorted order: "b" is given first, but "a" is
    // written first.
    const Case cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(-42), "-42"},
        {Value(1.5), "1.5"},
        {Value("a \"quoted\"\nline"), R"("a \"quoted\"\nline")"},
        {Value(Data{1, 2, 3}), "3"},  // data gives only its length, never its bytes
        {Value::array({Value(1), Value("x")}), R"([1,"x"])"},
        {Value::dictionary({{"b", Value(2)}, {"a", Value::dictionary({{"c", Value()}})}}), R"({"a":{"c":null},"b":2})"},
    };
    for (const Case& c : cases) {
        std::string encoded = JsonLineWriter::encode(c.value);
        EXPECT_EQ(encoded, c.json) << c.value.description();
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
    }
}

TEST(JsonLineWriter, InvalidUtf8IsReplacedInsteadOfThrowing) {
    std::string encoded;
    // The bytes ff and fe never occur in UTF-8, and the JSON library throws on such text by
    // default, so the encoder has to replace them.
    EXPECT_NO_THROW(encoded = JsonLineWriter::encode(Value(std::string("ok\xff\xfe"))));
    EXPECT_TRUE(nlohmann::json::accept(encoded));
}

// Four threads append 20 lines each to one file, 80 in all. The padding makes each line more than
// 300 bytes long, so that writes running into each other would show as lines that do not parse.
TEST(JsonLineWriter, ConcurrentAppendsKeepEveryLineWhole) {
    testing_support::TempRoot root;
    const std::filesystem::path file = root / "/var/log/arvenel/test.jsonl";
    constexpr int kThreads = 4;
    constexpr int kLines = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                EXPECT_TRUE(JsonLineWriter::append(
                    file, Value::dictionary({{"thread", Value(t)}, {"i", Value(i)}, {"pad", Value(std::string(300, 'x'))}})));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    auto lines = readLines(root.read("/var/log/arvenel/test.jsonl"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Holds the next number expected from each thread. Lines of different threads may mix freely,
    // but each thread's own must count 0, 1, 2 and so on up to 19.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = line["thread"];
        EXPECT_EQ(line["i"], next[t]++) << "lines of one thread stay in order";
    }
}

// The log's own path is a symbolic link to another file. Recording must report failure and leave
// the link's target as it was, instead of appending to it.
TEST(JsonLineWriter, RefusesToWriteThroughALink) {
    testing_support::TempRoot root;
    std::filesystem::path target = root.write("/elsewhere/victim", "untouched");
    std::filesystem::create_directories(root / "/var/log/arvenel");
    std::filesystem::create_symlink(target, root / "/var/log/arvenel/actions.jsonl");

    EXPECT_FALSE(ActionLog::record("shutdown"));
    EXPECT_EQ(root.read("/elsewhere/victim"), "untouched");
}

TEST(ActionLog, RecordsTheActionWithItsTimeAndDetails) {
    testing_support::TempRoot root;
    Dictionary details;
    details.emplace("uid", Value(501));
    // A detail with the same key as the entry's own "action" field must not replace it: the line
    // still says lockScreen, while uid, which clashes with nothing, is carried over.
    details.emplace("action", Value("not this"));
    ASSERT_TRUE(ActionLog::record("lockScreen", details));
    ASSERT_TRUE(ActionLog::record("shutdown"));

    EXPECT_EQ(ActionLog::path(), root / "/var/log/arvenel/actions.jsonl");
    auto lines = readLines(root.read("/var/log/arvenel/actions.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["action"], "lockScreen");
    EXPECT_EQ(lines[0]["uid"], 501);
    EXPECT_TRUE(lines[0]["time"].is_string());
    EXPECT_FALSE(lines[0]["time"].get<std::string>().empty());
    EXPECT_EQ(lines[1]["action"], "shutdown");
}

}  // namespace
}  // namespace platform::actions
