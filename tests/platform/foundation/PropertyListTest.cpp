/*
 * Checks the XML property-list reader and writer, plist::parse and plist::serialize, against each
 * other and against outside documents. Round trips use the values of everyKindOfValue, while a
 * fixture and Python's plistlib catch mistakes that reader and writer might share. The remaining
 * tests pin the exact layout, the looser forms that are accepted, and the message for each kind of
 * refusal. Truncated, corrupted and very deeply nested input must end in an answer, never a crash.
 */
#include "platform/foundation/PropertyList.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {
namespace {

// Opens in binary mode so that line ends reach the parser as they are on disk. A file that cannot
// be opened gives an empty string, which the parser then refuses for having no root element.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes repeatable test data: the bytes run 3, 10, 17 and so on, wrapping at 256. As 7 is odd, 256
// bytes in a row contain every byte value once.
Data bytes(std::size_t count) {
    Data d(count);
    for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return d;
}

// Every kind of value, with the awkward ones of each kind.
Value everyKindOfValue() {
    // Not a number is left out because it does not equal itself, which would spoil the comparisons
    // of whole values; it has its own test. The numbers include the largest double and the
    // smallest positive one, and 2.0 must come back as a real, not as an integer. Data of 0 to 3
    // bytes goes through each form of base64 padding, and 1000 bytes go over several lines.
    return Value::dictionary({
        {"string", "plain"},
        {"unicode", "Ünïcødé — 日本語 😀"},
        {"markup", "a < b && c > d ]]> \"q\" 'a' &amp;"},
        {"white space", "  leading\tand trailing\n  "},
        {"blank", " "},
        {"line ends", "one\r\ntwo\rthree\n"},
        {"empty string", ""},
        {"", "empty key"},
        {"Ünïcødé key & <more>", 1},
        {"zero", 0},
        {"integer", 42},
        {"negative", -17},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"real", 0.1},
        {"whole real", 2.0},
        {"negative zero", -0.0},
        {"huge", 1.7976931348623157e308},
        {"tiny", 5e-324},
        {"third", 1.0 / 3.0},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"date", *Date::fromISO8601("2026-12-14T17:56:01Z")},
        {"reference date", Date::fromReferenceSeconds(0)},
        {"far future", *Date::fromISO8601("4001-01-01T00:00:00Z")},
        {"before 1970", *Date::fromISO8601("1904-01-01T00:00:00Z")},
        {"data 0", bytes(0)},
        {"data 1", bytes(1)},
        {"data 2", bytes(2)},
        {"data 3", bytes(3)},
        {"data wrapped", bytes(1000)},
        {"empty array", Value::array()},
        {"empty dict", Value::dictionary()},
        {"nested", Value::array({Value::array({Value::dictionary({{"deep", Value::array({1, "two", 3.5})}})}),
                                 Value::dictionary({{"a", Value::dictionary()}, {"b", Value::array()}})})},
    });
}

TEST(PropertyList, RoundTripsEveryKindOfValue) {
    const Value original = everyKindOfValue();
    std::string error;
    auto read = plist::parse(plist::serialize(original), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, original);
    // Negative zero equals zero, so the comparison above would pass even if the sign were lost.
    EXPECT_TRUE(std::signbit(*read->find("negative zero")->realValue()));
    // Every kind at the top level too.
    for (const auto& [key, value] : *original.dictionaryValue()) {
        SCOPED_TRACE(key);
        // parse returns an optional, and an empty one differs from any value, so a refused
        // document fails here too.
        EXPECT_EQ(plist::parse(plist::serialize(value)), value);
    }
}

TEST(PropertyList, RoundTripsNotANumber) {
    // The sign of a NaN has no written form to compare, so both signs are only expected to come
    // back as some NaN.
    auto read = plist::parse(plist::serialize(Value::array({std::numeric_limits<double>::quiet_NaN(),
                                                            -std::numeric_limits<double>::quiet_NaN()})));
    ASSERT_TRUE(read);
    for (const auto& v : *read->arrayValue()) EXPECT_TRUE(std::isnan(*v.realValue()));
}

TEST(PropertyList, WritesTheStandardLayout) {
    // The keys are given out of order, with b first, and the output below has them sorted, so
    // equal dictionaries give equal files. The null value under n is written as an empty string,
    // which means that null does not survive a round trip.
    const Value v = Value::dictionary({{"b", Value::array({1, true})},
                                       {"a & z", "x<y"},
                                       {"d", Data{0, 1, 2}},
                                       {"e", Value::dictionary()},
                                       {"n", Value()}});
    // The full text is compared, because files on disk depend on each tab and line feed. The three
    // bytes 0, 1, 2 become AAEC, indented to the level of the data element and not one deeper.
    EXPECT_EQ(plist::serialize(v),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a &amp; z</key>\n"
              "\t<string>x&lt;y</string>\n"
              "\t<key>b</key>\n"
              "\t<array>\n"
              "\t\t<integer>1</integer>\n"
              "\t\t<true/>\n"
              "\t</array>\n"
              "\t<key>d</key>\n"
              "\t<data>\n"
              "\tAAEC\n"
              "\t</data>\n"
              "\t<key>e</key>\n"
              "\t<dict/>\n"
              "\t<key>n</key>\n"
              "\t<string></string>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyList, WritesTextXMLCannotCarryAsReplacementCharacters) {
    // Control characters and broken UTF-8 have no place in an XML document; a
    // file holding them would be refused by every reader, so they are replaced.
    const std::string replacement = "\xEF\xBF\xBD";
    // Holds the text given to the writer and the text expected back from the reader.
    struct Case {
        std::string text;
        std::string read;
    };
    // Each bad byte gets a replacement of its own: the two bytes of the overlong form give two,
    // the three bytes of the surrogate give three. A valid four-byte character passes untouched,
    // as do tab and line feed. The first text needs its length of 8 to carry the NUL.
    const Case cases[] = {
        {std::string("nul\0byte", 8), "nul" + replacement + "byte"},
        {"bell\a", "bell" + replacement},
        {"lone \xC3", "lone " + replacement},
        {"overlong \xC0\xAF", "overlong " + replacement + replacement},
        {"surrogate \xED\xA0\x80", "surrogate " + replacement + replacement + replacement},
        {"non-character \xEF\xBF\xBF", "non-character " + replacement + replacement + replacement},
        {"four bytes \xF0\x9F\x98\x80 ok", "four bytes \xF0\x9F\x98\x80 ok"},
        {"tab\tline\n", "tab\tline\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        // The text serves as both key and value, since the two are written as different elements
        // and both need the replacement.
        auto read = plist::parse(plist::serialize(Value::dictionary({{c.text, c.text}})));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, Value::dictionary({{c.read, c.read}}));
    }
}

// tests/platform/foundation/fixtures/independent.plist was written by Python's
// standard library, not by this code:
//
//   import plistlib, datetime
//   obj = {"string": "Ünïcødé — 日本語 😀", "markup": "a < b && c > d \"quoted\" 'single'",
//          "multiline": "line one\n\tline two\n", "blank": " ", "empty string": "",
//          "integer": 42, "negative": -9223372036854775808, "largest": 9223372036854775807,
//          "unsigned": 18446744073709551615, "real": 3.141592653589793, "tiny": 5e-324,
//          "negative real": -0.5, "infinity": float("inf"), "not a number": float("nan"),
//          "yes": True, "no": False, "date": datetime.datetime(2026, 12, 14, 17, 56, 1),
//          "far future": datetime.datetime(4001, 1, 1, 0, 0, 0), "data": bytes(range(256)),
//          "empty data": b"", "array": [1, "two", [3.5, {"four": 4}], {}], "empty array": [],
//          "empty dict": {}, "nested": {"level 1": {"level 2": {"level 3": ["deep"]}}}}
//   open("independent.plist", "wb").write(plistlib.dumps(obj, fmt=plistlib.FMT_XML))
// with its second line, the document-type line, removed: readers do not need it.
TEST(PropertyList, ReadsAFileOfAnIndependentWriter) {
    std::string error;
    // ARVENEL_SOURCE_DIR is joined to the path as adjacent literals, so the build must define it
    // as a quoted string.
    auto read = plist::parse(readFile(ARVENEL_SOURCE_DIR "/tests/platform/foundation/fixtures/independent.plist"), &error);
    ASSERT_TRUE(read) << error;
    const Value& v = *read;
    // Holds the same 256 bytes as bytes(range(256)) in the script above, so each byte value is
    // decoded at least once.
    Data all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);

    EXPECT_EQ(*v.find("string"), Value("Ünïcødé — 日本語 😀"));
    EXPECT_EQ(*v.find("markup"), Value("a < b && c > d \"quoted\" 'single'"));
    EXPECT_EQ(*v.find("multiline"), Value("line one\n\tline two\n"));
    EXPECT_EQ(*v.find("blank"), Value(" "));
    EXPECT_EQ(*v.find("empty string"), Value(""));
    EXPECT_EQ(*v.find("integer"), Value(42));
    EXPECT_EQ(*v.find("negative"), Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(*v.find("largest"), Value(std::numeric_limits<std::int64_t>::max()));
    // Above the signed range: the nearest real, not a wrapped negative integer.
    EXPECT_EQ(*v.find("unsigned"), Value(18446744073709551615.0));
    EXPECT_EQ(*v.find("real"), Value(3.141592653589793));
    EXPECT_EQ(*v.find("tiny"), Value(5e-324));
    EXPECT_EQ(*v.find("negative real"), Value(-0.5));
    EXPECT_EQ(*v.find("infinity"), Value(std::numeric_limits<double>::infinity()));
    // Equality cannot be used for this entry, as NaN differs from itself.
    EXPECT_TRUE(std::isnan(*v.find("not a number")->realValue()));
    EXPECT_EQ(*v.find("yes"), Value(true));
    EXPECT_EQ(*v.find("no"), Value(false));
    EXPECT_EQ(v.find("date")->dateValue()->iso8601(), "2026-12-14T17:56:01Z");
    EXPECT_EQ(v.find("far future")->dateValue()->iso8601(), "4001-01-01T00:00:00Z");
    EXPECT_EQ(*v.find("data"), Value(all));
    EXPECT_EQ(*v.find("empty data"), Value(Data{}));
    EXPECT_EQ(*v.find("array"), Value::array({1, "two", Value::array({3.5, Value::dictionary({{"four", 4}})}),
                                              Value::dictionary()}));
    EXPECT_EQ(*v.find("empty array"), Value::array());
    EXPECT_EQ(*v.find("empty dict"), Value::dictionary());
    EXPECT_EQ(*v.find("nested"),
              Value::dictionary({{"level 1", Value::dictionary({{"level 2", Value::dictionary({{"level 3",
                                                                                               Value::array({"deep"})}})}})}}));
    // The script writes 24 entries and each is checked above, so a matching size shows that the
    // reader added none. A new entry in the fixture needs a check of its own and a new count here.
    EXPECT_EQ(v.size(), 24u);
}

TEST(PropertyList, AnIndependentReaderReadsWhatWeWrite) {
    // The test needs a python3 on the path; where there is none it is skipped, so a machine
    // without Python still passes the suite.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    testing_support::TempRoot dir;
    Value original = everyKindOfValue();
    // Python's writer turns a carriage return into a line feed; everything else
    // must come back as it went.
    original.erase("line ends");
    const auto ours = dir.write("/ours.plist", plist::serialize(original));
    const auto theirs = dir / "/theirs.plist";
    // Python loads our document and writes what it understood to a second file, which our parser
    // then reads. A value misread on the way shows up as a difference from the original. The paths
    // stand in single quotes for the shell.
    const std::string command =
        "python3 -c 'import plistlib,sys; v=plistlib.load(open(sys.argv[1],\"rb\")); "
        "open(sys.argv[2],\"wb\").write(plistlib.dumps(v, fmt=plistlib.FMT_XML))' '" +
        ours.string() + "' '" + theirs.string() + "'";
    // An assertion and not an expectation, because without Python's output the rest would only
    // report a missing file.
    ASSERT_EQ(std::system(command.c_str()), 0) << "python's plistlib refused our document";
    std::string error;
    auto read = plist::parse(readFile(theirs), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, original);
}

TEST(PropertyList, ReadsTheLooserFormsOfStandardDocuments) {
    struct Case {
        const char* name;
        std::string xml;
        Value expected;
    };
    // Each form here is accepted although our writer does not produce it. Some results are easy to
    // break: 1e400 becomes infinity and not an error, the later of two equal keys wins, and a CRLF
    // inside a string becomes a single line feed, as XML demands. In the base64 row, AAEC gives 0,
    // 1, 2 and Aw== gives 3, with the white space between them ignored.
    const Case cases[] = {
        {"no declaration or doctype", "<plist><string>x</string></plist>", "x"},
        {"empty elements", "<plist><array><string/><dict/><array/><data/></array></plist>",
         Value::array({"", Value::dictionary(), Value::array(), Data{}})},
        {"white space around numbers", "<plist><array><integer> 42\n</integer><real>\t1.5 </real></array></plist>",
         Value::array({42, 1.5})},
        {"signs and leading zeros", "<plist><array><integer>+7</integer><integer>-0</integer><integer>007</integer>"
                                    "<real>+2</real><real>1E3</real><real>.5</real></array></plist>",
         Value::array({7, 0, 7, 2.0, 1000.0, 0.5})},
        {"infinities in any case",
         "<plist><array><real>-Infinity</real><real>+INF</real><real>-inf</real></array></plist>",
         Value::array({-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})},
        {"a real too large for a double", "<plist><real>1e400</real></plist>", std::numeric_limits<double>::infinity()},
        {"duplicate keys keep the last value",
         "<plist><dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict></plist>",
         Value::dictionary({{"k", 2}})},
        {"comments and processing instructions",
         "<?xml version=\"1.0\"?><!-- c --><plist><dict><!-- c --><key>k</key><?pi x?><true/></dict></plist>",
         Value::dictionary({{"k", true}})},
        {"CDATA and character references",
         "<plist><string>a<![CDATA[<b> & ]]>&#x1F600;&#233;&lt;</string></plist>", "a<b> & 😀é<"},
        {"white space only text", "<plist><string>\n\t </string></plist>", "\n\t "},
        {"CRLF line ends", "<plist>\r\n<dict>\r\n\t<key>k</key>\r\n\t<string>a\r\nb</string>\r\n</dict>\r\n</plist>",
         Value::dictionary({{"k", "a\nb"}})},
        {"base64 with white space", "<plist><data>\n\t\tAA EC\n\tAw==\n</data></plist>", Data{0, 1, 2, 3}},
        {"an empty key", "<plist><dict><key></key><false/></dict></plist>", Value::dictionary({{"", false}})},
        {"a dictionary with one entry per line",
         "<plist>\n<dict>\n<key>a</key>\n<integer>1</integer>\n\n<key>b</key>\n<integer>2</integer>\n</dict>\n</plist>",
         Value::dictionary({{"a", 1}, {"b", 2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto read = plist::parse(c.xml, &error);
        // Stops the test before an empty optional is dereferenced, and prints the parser's reason.
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(*read, c.expected);
    }
}

TEST(PropertyList, ReadsAUTF16Document) {
    // The declaration names UTF-16, and the bytes built below have to agree with it, or the parser
    // would see a contradiction.
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><string>café 😀</string></plist>";
    // FF FE is the byte order mark for little-endian text.
    std::string bytes = "\xFF\xFE";
    // Writes the low byte of each unit first, as the mark announces, whatever the byte order of
    // the machine. The emoji takes two units, a surrogate pair, so the reader also has to join
    // those into one character.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::string error;
    auto read = plist::parse(bytes, &error);
    ASSERT_TRUE(read) << error;
    // The result is compared with a UTF-8 literal: strings come out as UTF-8 whatever the encoding
    // of the document.
    EXPECT_EQ(*read, Value("café 😀"));
}

TEST(PropertyList, ReadsNumbersAtTheEdgesOfTheirRange) {
    auto read = plist::parse(
        "<plist><array><integer>9223372036854775807</integer><integer>-9223372036854775808</integer>"
        "<integer>9223372036854775808</integer><integer>18446744073709551615</integer></array></plist>");
    ASSERT_TRUE(read);
    // The first two numbers are the ends of the signed range and stay integers. The next is one
    // above it and becomes the real 2^63, which is exact; the last is 2^64 - 1, which a double
    // rounds to 2^64.
    EXPECT_EQ(*read, Value::array({std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                   9223372036854775808.0, 18446744073709551615.0}));
}

TEST(PropertyList, RefusesMalformedDocumentsWithAClearMessage) {
    // The message is a part of the expected error, not all of it, so the line number and other
    // details may differ.
    struct Case {
        std::string xml;
        const char* message;
    };
    // The rows go from the document as a whole, through the structure of plist and dict, to the
    // content of each value element. 18446744073709551616 is the first number past the unsigned
    // range and -9223372036854775809 the first below the signed one, so both are errors where
    // their neighbours are read. Hexadecimal is refused for integers and reals alike, although C's
    // own number functions can accept it.
    const Case cases[] = {
        {"", "no root element"},
        {"   \n", "no root element"},
        {"not xml at all", "no root element"},
        {"<?xml version=\"1.0\"?>", "no root element"},
        {"bplist00\xD1\x01\x02", "binary property lists"},
        {"<plist>", "malformed XML"},
        {"<plist><string>unterminated</plist>", "malformed XML"},
        {"<plist><dict><key>a</key>", "malformed XML"},
        {"<plist><string>a</string></plist><plist/>", "more than one root element"},
        {"<dict/>", "the root element is <dict>, not <plist>"},
        {"<plist/>", "<plist> holds no value"},
        {"<plist>  </plist>", "<plist> holds no value"},
        {"<plist><true/><false/></plist>", "more than one value"},
        {"<plist>text</plist>", "text \"text\" outside a value element"},
        {"<plist><foo/></plist>", "unknown element <foo>"},
        {"<plist><array><bar>1</bar></array></plist>", "unknown element <bar>"},
        {"<plist><key>a</key></plist>", "<key> outside a <dict>"},
        {"<plist><array><key>a</key></array></plist>", "<key> outside a <dict>"},
        {"<plist><dict><key>a</key></dict></plist>", "key \"a\" has no value"},
        {"<plist><dict><key>a</key><key>b</key><string/></dict></plist>", "key \"a\" has no value"},
        {"<plist><dict><string>x</string></dict></plist>", "<dict> holds <string> where a <key> belongs"},
        {"<plist><dict>loose</dict></plist>", "<dict> holds text where a <key> belongs"},
        {"<plist><dict><key>a<x/></key><true/></dict></plist>", "<key> holds the element <x>"},
        {"<plist><string><b>bold</b></string></plist>", "<string> holds the element <b>"},
        {"<plist><true>yes</true></plist>", "<true> must be empty"},
        {"<plist><false><true/></false></plist>", "<false> must be empty"},
        {"<plist><integer>12a</integer></plist>", "not a whole decimal number"},
        {"<plist><integer>0x10</integer></plist>", "not a whole decimal number"},
        {"<plist><integer></integer></plist>", "not a whole decimal number"},
        {"<plist><integer>-</integer></plist>", "not a whole decimal number"},
        {"<plist><integer>+-1</integer></plist>", "not a whole decimal number"},
        {"<plist><integer>1.5</integer></plist>", "not a whole decimal number"},
        {"<plist><integer>18446744073709551616</integer></plist>", "does not fit in 64 bits"},
        {"<plist><integer>-9223372036854775809</integer></plist>", "does not fit in 64 bits"},
        {"<plist><real>abc</real></plist>", "not a number"},
        {"<plist><real></real></plist>", "not a number"},
        {"<plist><real>--1</real></plist>", "not a number"},
        {"<plist><real>+-1</real></plist>", "not a number"},
        {"<plist><real>1.0.0</real></plist>", "not a number"},
        {"<plist><real>0x1p3</real></plist>", "not a number"},
        {"<plist><date>2026-13-01T00:00:00Z</date></plist>", "not an ISO 8601 date"},
        {"<plist><date></date></plist>", "not an ISO 8601 date"},
        {"<plist><data>AAA</data></plist>", "not base64"},
        {"<plist><data>AA!A</data></plist>", "not base64"},
        {"<plist><data>A===</data></plist>", "not base64"},
        {"<plist><data>AA==AA==</data></plist>", "not base64"},
        {"<plist><data>AA=A</data></plist>", "not base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        std::string error;
        EXPECT_FALSE(plist::parse(c.xml, &error).has_value());
        // Callers show this text to explain a refusal, so a failure without a message is a failure
        // of its own.
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(PropertyList, ErrorsNameTheLine) {
    std::string error;
    EXPECT_FALSE(plist::parse("<plist>\n<dict>\n\t<key>a</key>\n\t<integer>x</integer>\n</dict>\n</plist>", &error));
    EXPECT_EQ(error, "line 4: <integer> holds \"x\", not a whole decimal number");
    // The same string is passed again, so the parser has to replace the old message; appended text
    // would not start with the expected words. The dictionary is still open when the third line
    // closes plist.
    EXPECT_FALSE(plist::parse("<plist>\n<dict>\n</plist>", &error));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(error.rfind("malformed XML at line 3", 0), 0u) << error;
}

TEST(PropertyList, EveryTruncationOfADocumentIsRefused) {
    const std::string whole = plist::serialize(everyKindOfValue());
    // Marks the position just past the closing tag. The line feed after it is not needed, so a
    // document cut there is already complete and must not count as truncated.
    const std::size_t end = whole.rfind("</plist>") + std::string_view("</plist>").size();
    for (std::size_t length = 0; length < end; ++length) {
        // Covers each length from 0 to one short of the closing bracket, including cuts inside
        // tags, entities, base64 and multi-byte characters. The first length that is accepted ends
        // the test.
        ASSERT_FALSE(plist::parse(std::string_view(whole).substr(0, length)).has_value()) << "length " << length;
    }
    // Shows that the refusals above came from the cuts and not from something else in the
    // document.
    EXPECT_TRUE(plist::parse(std::string_view(whole).substr(0, end)).has_value());
}

TEST(PropertyList, CorruptedBytesNeverCrashTheReader) {
    // Each byte in turn replaced by characters that matter to XML; the reader
    // must answer (either way) without crashing or reading out of bounds.
    const std::string whole = plist::serialize(everyKindOfValue());
    // The set holds markup characters, a NUL, which ends C strings early, and 0xFF, which never
    // occurs in UTF-8.
    for (char c : {'<', '>', '&', '\0', '"', '/', '\xFF'}) {
        // The positions tested are 0, 7, 14 and so on, each with every character of the set.
        for (std::size_t i = 0; i < whole.size(); i += 7) {
            // A new copy each time, so that exactly one byte is wrong and earlier damage does not
            // add up.
            std::string copy = whole;
            copy[i] = c;
            std::string error;
            // Success is allowed, since a slash in the middle of a string is still a good
            // document. Only a refusal has something to check: it must say why.
            if (!plist::parse(copy, &error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(PropertyList, RefusesNestingTooDeepAndReadsReasonableDepth) {
    // Opens and closes the given number of arrays; a depth of 2 gives plist, two opening tags, two
    // closing tags and the end of plist. The document is well formed at each depth, so depth is
    // the only reason to refuse it.
    auto nested = [](int depth) {
        std::string xml = "<plist>";
        for (int i = 0; i < depth; ++i) xml += "<array>";
        for (int i = 0; i < depth; ++i) xml += "</array>";
        return xml + "</plist>";
    };
    // The limit itself is not pinned, only that it lies at 500 or above and below 100000. Raising
    // it needs care, as code that calls itself once per level could use up the stack.
    EXPECT_TRUE(plist::parse(nested(500)).has_value());
    std::string error;
    EXPECT_FALSE(plist::parse(nested(100000), &error).has_value());
    // The message must name the depth, so that a refusal for another reason does not pass for the
    // limit at work.
    EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
