#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

#include "tests/RowName.h"
#include "text/Text.h"

using namespace vintrel;

namespace {

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

struct WholeCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> whole;  // ParseWholeNumber
    std::optional<int> int32;           // ParseInt32
};

void PrintTo(const WholeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WholeNumberTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumberTest, ReadsWholeNumbersOfAnySize)
{
    const WholeCase& c = GetParam();
    EXPECT_EQ(ParseWholeNumber(c.text), c.whole);
    EXPECT_EQ(ParseInt32(c.text), c.int32);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeNumberTest,
    ::testing::Values(
        WholeCase{"Plain", "150", 150, 150}, WholeCase{"Negative", "-7", -7, -7}, WholeCase{"PlusSign", "+7", 7, 7},
        WholeCase{"LeadingZeros", "007", 7, 7}, WholeCase{"Int32Max", "2147483647", 2147483647, 2147483647},
        WholeCase{"Int32Min", "-2147483648", -2147483648LL, std::numeric_limits<int>::min()},
        WholeCase{"JustPastInt32", "2147483648", 2147483648LL, std::nullopt},
        WholeCase{"JustBelowInt32", "-2147483649", -2147483649LL, std::nullopt},
        WholeCase{"TenDigits", "9999999999", 9999999999LL, std::nullopt},
        WholeCase{"Int64Max", "9223372036854775807", Max64, std::nullopt},
        WholeCase{"Int64Min", "-9223372036854775808", Min64, std::nullopt},
        WholeCase{"HugeSaturatesHigh", "99999999999999999999999999", Max64, std::nullopt},
        WholeCase{"HugeSaturatesLow", "-99999999999999999999999999", Min64, std::nullopt},
        WholeCase{"Empty", "", std::nullopt, std::nullopt}, WholeCase{"LoneMinus", "-", std::nullopt, std::nullopt},
        WholeCase{"LonePlus", "+", std::nullopt, std::nullopt}, WholeCase{"Decimal", "1.5", std::nullopt, std::nullopt},
        WholeCase{"Comma", "1,5", std::nullopt, std::nullopt},
        WholeCase{"LeadingSpace", " 1", std::nullopt, std::nullopt},
        WholeCase{"Exponent", "1e3", std::nullopt, std::nullopt},
        WholeCase{"HugeThenLetter", "99999999999999999999x", std::nullopt, std::nullopt}),
    vintrel::test::RowName());

TEST(Trim, RemovesAsciiWhitespaceAtBothEndsOnly)
{
    EXPECT_EQ(Trim(" \t\r\n\v\fa b\t \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_EQ(Trim(" \t "), "");
    // A no-break space is not ASCII whitespace.
    EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x");
}

TEST(NoCase, ComparesAsciiLettersOnly)
{
    EXPECT_TRUE(EqualsNoCase("Text/SiteMap", "text/sitemap"));
    EXPECT_FALSE(EqualsNoCase("text", "texts"));
    EXPECT_TRUE(StartsWithNoCase("HEX(2):41", "hex("));
    EXPECT_FALSE(StartsWithNoCase("he", "hex"));
    // Bytes above ASCII are compared as they are.
    EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));
}

TEST(HexDigitValue, ReadsBothCasesAndRejectsTheRest)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (char c : {'g', 'G', ' ', '/', ':', '@', '`'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, AcceptsOnlyWellFormedUtf8)
{
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Test,
    ::testing::Values(Utf8Case{"Ascii", "plain text", true}, Utf8Case{"Empty", "", true},
                      Utf8Case{"TwoBytes", "\xC3\xA4", true}, Utf8Case{"ThreeBytes", "\xE2\x82\xAC", true},
                      Utf8Case{"FourBytes", "\xF0\x9F\x8D\xBA", true}, Utf8Case{"Overlong", "\xC0\xAF", false},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false}, Utf8Case{"PastUnicode", "\xF4\x90\x80\x80", false},
                      Utf8Case{"CutShort", "\xE2\x82", false}, Utf8Case{"LoneContinuation", "\x80", false},
                      Utf8Case{"Latin1Byte", "caf\xE9", false}),
    vintrel::test::RowName());

TEST(AppendUtf8, EncodesEveryLengthAndRoundTripsAsValid)
{
    std::string out;
    for (std::uint32_t cp : {0x41u, 0xE4u, 0x20ACu, 0x1F37Au}) AppendUtf8(out, cp);
    EXPECT_EQ(out, "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8D\xBA");
    EXPECT_TRUE(IsValidUtf8(out));
}

}  // namespace
