// The registry export file: what it reads, and that writing it back changes
// only what was set.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "registry/RegFile.h"
#include "tests/RowName.h"

using namespace vintrel;

namespace {

constexpr std::string_view Key = "HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS";

std::string File(std::string_view body)
{
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n" + std::string(body);
}

RegistryValue Number(std::uint32_t n)
{
    return RegistryValue::OfNumber(n);
}
RegistryValue Text(std::string s)
{
    return RegistryValue::OfText(s);
}
RegistryValue Bytes(RegistryKind kind, std::vector<std::uint8_t> b)
{
    return RegistryValue::OfBytes(kind, std::move(b));
}

RegistryValue Find(std::string_view file, std::string_view name)
{
    return RegFile::Parse(file, Key).Find(name);
}

std::string Utf16(std::string_view ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// ---- reading ---------------------------------------------------------------

struct ReadCase {
    const char* label;
    std::string file;
    std::string name;
    RegistryValue expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.label;
}

class RegFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RegFileReadTest, ReadsTheValue)
{
    const auto& c = GetParam();
    EXPECT_EQ(Find(c.file, c.name), c.expected) << ::testing::PrintToString(c.file) << " / " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegFileReadTest,
    ::testing::Values(ReadCase{"DwordHex", File("\"A\"=dword:00000096\n"), "A", Number(150)},
                      ReadCase{"DwordUpperCase", File("\"A\"=DWORD:FFFFFFFF\n"), "A", Number(0xFFFFFFFF)},
                      ReadCase{"DwordShort", File("\"A\"=dword:7\n"), "A", Number(7)},
                      ReadCase{"Text", File("\"A\"=\"1\"\n"), "A", Text("1")},
                      ReadCase{"EmptyText", File("\"A\"=\"\"\n"), "A", Text("")},
                      ReadCase{"EscapedText", File("\"A\"=\"C:\\\\x \\\"q\\\"\"\n"), "A", Text("C:\\x \"q\"")},
                      ReadCase{"EscapedName", File("\"Odd \\\"name\\\"\"=\"v\"\n"), "Odd \"name\"", Text("v")},
                      ReadCase{"Binary", File("\"A\"=hex:00,00,00,00,00,00,28,40\n"), "A",
                               Bytes(RegistryKind::Binary, {0, 0, 0, 0, 0, 0, 0x28, 0x40})},
                      ReadCase{"EmptyBinary", File("\"A\"=hex:\n"), "A", Bytes(RegistryKind::Binary, {})},
                      ReadCase{"OtherHexKind", File("\"A\"=hex(7):61,00,00\n"), "A",
                               Bytes(RegistryKind::Other, {0x61, 0, 0})},
                      ReadCase{"SpacesAroundTheLine", File("  \"A\" = dword:00000001  \n"), "A", Number(1)},
                      ReadCase{"NameInOtherCase", File("\"a\"=dword:00000001\n"), "A", Number(1)},
                      ReadCase{"DefaultValue", File("@=\"default\"\n"), "", Text("default")}),
    vintrel::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Order, RegFileReadTest,
    ::testing::Values(
        // The last of several counts, as on import; a deletion hides earlier ones.
        ReadCase{"LastOfSeveral", File("\"A\"=dword:1\n\"A\"=dword:2\n"), "A", Number(2)},
        ReadCase{"DeletedAfterwards", File("\"A\"=dword:1\n\"A\"=-\n"), "A", RegistryValue{}},
        ReadCase{"SameNameInOtherSection", File("\"A\"=dword:1\n[Other]\n\"A\"=dword:2\n"), "A", Number(1)},
        ReadCase{"OurSectionAgainInOtherCase",
                 File("\"A\"=dword:1\n") + "[hkey_current_user\\software\\vintrel\\settings]\n\"A\"=dword:3\n", "A",
                 Number(3)},
        ReadCase{"OnlyInOtherSection", "[Other]\n\"A\"=dword:1\n", "A", RegistryValue{}}),
    vintrel::test::RowName());

// Only what a file of ours, or regedit's export of our key, holds is read:
// other kinds and hex data continued over lines are kept but not read.
INSTANTIATE_TEST_SUITE_P(
    OtherKinds, RegFileReadTest,
    ::testing::Values(ReadCase{"BinaryOverLines", File("\"A\"=hex:01,\\\n  02,\\\n  03\n"), "A", RegistryValue{}},
                      ReadCase{"HexKind3", File("\"A\"=hex(3):ff\n"), "A", Bytes(RegistryKind::Other, {0xFF})},
                      ReadCase{"HexKind4", File("\"A\"=hex(4):96,00,00,00\n"), "A",
                               Bytes(RegistryKind::Other, {0x96, 0, 0, 0})},
                      ReadCase{"HexKind1", File("\"A\"=hex(1):31,00\n"), "A", Bytes(RegistryKind::Other, {0x31, 0})},
                      ReadCase{"HexKind2", File("\"A\"=hex(2):25,50,25,00\n"), "A",
                               Bytes(RegistryKind::Other, {0x25, 0x50, 0x25, 0})}),
    vintrel::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Encodings, RegFileReadTest,
    ::testing::Values(
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF" + File("\"A\"=dword:2\n"), "A", Number(2)},
        ReadCase{"CrLfText", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=\"0\"\r\n", "A",
                 Text("0")},
        ReadCase{"CrLfBinary",
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=hex:01,02\r\n", "A",
                 Bytes(RegistryKind::Binary, {1, 2})},
        ReadCase{
            "Utf16Regedit5",
            Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n"
                  "\"A\"=\"1\"\r\n"),
            "A", Text("1")},
        ReadCase{"NoLastLineEnd", File("\"A\"=dword:00000005"), "A", Number(5)},
        // CR, LF and CRLF all end a line: a stray CR is a line end.
        ReadCase{"StrayCrBeforeCrLf", File("\"A\"=dword:1\r\r\n"), "A", Number(1)},
        ReadCase{"CrOnly", "REGEDIT4\r\r[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\"B\"=\"x\"\r\"A\"=dword:3\r",
                 "A", Number(3)},
        ReadCase{
            "MixedLineEnds",
            "REGEDIT4\n\r[Other]\r\n\"A\"=dword:1\r[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n\"A\"=dword:4\r",
            "A", Number(4)},
        // UTF-16 is decoded leniently: a bad code unit spoils one character.
        ReadCase{"Utf16OddByteAtTheEnd",
                 Utf16("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=dword:00000007\r\n\"B\"="
                       "\"x\"\r\n") +
                     "\x42",
                 "A", Number(7)},
        ReadCase{
            "Utf16LoneHighSurrogateElsewhere",
            Utf16("REGEDIT4\r\n[Other]\r\n\"X\"=\"") + std::string("\x00\xD8", 2) +
                Utf16("\"\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=dword:00000008\r\n").substr(2),
            "A", Number(8)},
        ReadCase{"Utf16LoneLowSurrogateInValue",
                 Utf16("[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n\"A\"=\"") + std::string("\x00\xDC", 2) +
                     Utf16("\"\n").substr(2),
                 "A", Text("\xEF\xBF\xBD")},
        ReadCase{"Utf16BigEndian",
                 [] {
                     std::string be = "\xFE\xFF";
                     for (const char c : std::string_view(
                              "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n\"A\"=dword:00000009\n")) {
                         be += '\0';
                         be += c;
                     }
                     return be;
                 }(),
                 "A", Number(9)}),
    vintrel::test::RowName());

// A last line without its line ending may have been cut short: its numbers
// count only when they are written in full.
INSTANTIATE_TEST_SUITE_P(
    CutShort, RegFileReadTest,
    ::testing::Values(ReadCase{"DwordWithLineEnd", File("\"A\"=dword:5\n"), "A", Number(5)},
                      ReadCase{"DwordCutShort", File("\"A\"=dword:0000005"), "A", RegistryValue{}},
                      ReadCase{"HexWithLineEnd", File("\"A\"=hex:1,2\n"), "A", Bytes(RegistryKind::Binary, {1, 2})},
                      ReadCase{"HexCutShort", File("\"A\"=hex:00,28,4"), "A", RegistryValue{}},
                      ReadCase{"HexCutShortOverLines", File("\"A\"=hex:00,\\\n  28,4"), "A", RegistryValue{}},
                      ReadCase{"HexInFullWithoutLineEnd", File("\"A\"=hex:00,28,40"), "A",
                               Bytes(RegistryKind::Binary, {0, 0x28, 0x40})},
                      ReadCase{"TextClosedWithoutLineEnd", File("\"A\"=\"1\""), "A", Text("1")},
                      ReadCase{"TextCutShort", File("\"A\"=\"1"), "A", RegistryValue{}}),
    vintrel::test::RowName());

// Lines that do not read as a value give nothing, whatever follows.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, RegFileReadTest,
    ::testing::Values(ReadCase{"DwordTooLarge", File("\"A\"=dword:100000000\n"), "A", RegistryValue{}},
                      ReadCase{"DwordEmpty", File("\"A\"=dword:\n"), "A", RegistryValue{}},
                      ReadCase{"DwordWithJunk", File("\"A\"=dword:12 junk\n"), "A", RegistryValue{}},
                      ReadCase{"TextUnterminated", File("\"A\"=\"unterminated\n"), "A", RegistryValue{}},
                      ReadCase{"TextBadEscape", File("\"A\"=\"bad \\escape\"\n"), "A", RegistryValue{}},
                      ReadCase{"TextWithTrailingJunk", File("\"A\"=\"x\" trailing\n"), "A", RegistryValue{}},
                      ReadCase{"HexBadDigit", File("\"A\"=hex:1g\n"), "A", RegistryValue{}},
                      ReadCase{"HexThreeDigits", File("\"A\"=hex:100\n"), "A", RegistryValue{}},
                      ReadCase{"HexEmptyByte", File("\"A\"=hex:01,,02\n"), "A", RegistryValue{}},
                      ReadCase{"HexContinuedAtTheEnd", File("\"A\"=hex:01,\\\n"), "A", RegistryValue{}},
                      ReadCase{"LineAfterAnOpenContinuation", File("\"A\"=hex:01,\\\n\"B\"=dword:1\n"), "B", Number(1)},
                      ReadCase{"HexBadKind", File("\"A\"=hex(zz):01\n"), "A", RegistryValue{}},
                      ReadCase{"NoEqualsSign", File("\"A\"dword:1\n"), "A", RegistryValue{}},
                      ReadCase{"UnquotedName", File("A=dword:1\n"), "A", RegistryValue{}},
                      ReadCase{"NulInTheLine", File(std::string("\"A\"=dword:1\0\n", 14)), "A", RegistryValue{}}),
    vintrel::test::RowName());

// A line starting with '[' and holding a ']' is a header, whatever follows
// the ']'; a line that is no header never ends the section it stands in.
INSTANTIATE_TEST_SUITE_P(
    Headers, RegFileReadTest,
    ::testing::Values(
        ReadCase{"OwnHeaderWithAComment", "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS] ; mine\n\"A\"=dword:1\n",
                 "A", Number(1)},
        ReadCase{"OtherHeaderWithAComment",
                 File("\"A\"=dword:1\n[HKEY_CURRENT_USER\\Software\\OtherApp] ; window state\n\"A\"=dword:2\n"), "A",
                 Number(1)},
        ReadCase{"OtherHeaderWithText", File("\"A\"=dword:1\n[Other]junk\n\"A\"=dword:2\n"), "A", Number(1)},
        ReadCase{"OwnNameThenText", "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\\Sub]\n\"A\"=dword:1\n", "A",
                 RegistryValue{}},
        ReadCase{"CommentHoldingABracket", "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS] ; [x]\n\"A\"=dword:1\n",
                 "A", Number(1)},
        ReadCase{"UnclosedBracketIsNoHeader", File("\"A\"=dword:1\n[unclosed\n\"A\"=dword:2\n"), "A", Number(2)}),
    vintrel::test::RowName());

// ---- writing back ----------------------------------------------------------

struct VerbatimCase {
    const char* label;
    std::string file;
};

void PrintTo(const VerbatimCase& c, std::ostream* os)
{
    *os << c.label;
}

class RegFileVerbatimTest : public ::testing::TestWithParam<VerbatimCase> {};

TEST_P(RegFileVerbatimTest, WritesBackEveryByte)
{
    const auto file = RegFile::Parse(GetParam().file, Key);
    EXPECT_FALSE(file.Changed());
    EXPECT_EQ(file.Serialize(), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegFileVerbatimTest,
    ::testing::Values(
        VerbatimCase{"Empty", std::string()}, VerbatimCase{"BlankLines", std::string("\n\n\n")},
        VerbatimCase{"NoHeaderNoNewline", std::string("no header, no newline")},
        VerbatimCase{"CommentsOtherSectionsAndGarbage",
                     File("\"A\"=dword:1\n; a comment\n\n[Other]\n\"X\"=hex(7):61,00,00,00\ngarbage = line\n")},
        VerbatimCase{"Utf8BomAndCrLf", "\xEF\xBB\xBF" + File("\"A\"=\"x\"\r\n")},
        VerbatimCase{"BinaryOverLinesCrLf", std::string("REGEDIT4\r\n\r\n[K]\r\n\"A\"=hex:01,\\\r\n  02\r\n")},
        VerbatimCase{"BinaryOverLinesCr", std::string("REGEDIT4\r\r[K]\r\"A\"=hex:01,\\\r  02\r")},
        VerbatimCase{"MixedLineEndsAndBadUtf8", File("\"A\"=dword:1\r\"B\"=\"\xC3\"\r\n\"C\"=-\n\r\r\n")},
        // cut short, but not in our section
        VerbatimCase{"CutShortInOtherSection", std::string("[Other]\n\"A\"=dword:000")},
        VerbatimCase{"BinaryGarbage", std::string("\x00\x01\x02\xFF\n\x80\x81", 7)}),
    vintrel::test::RowName());

TEST(RegFileWriteTest, ReplacesAValueWhereItStands)
{
    auto file = RegFile::Parse(File("\"A\"=dword:1\n; note\n\"B\"=\"x\"\n\n[Other]\n\"A\"=\"keep\"\n"), Key);
    ASSERT_TRUE(file.Set("a", Number(0x2A)));
    EXPECT_EQ(file.Serialize(), File("\"a\"=dword:0000002a\n; note\n\"B\"=\"x\"\n\n[Other]\n\"A\"=\"keep\"\n"));
}

TEST(RegFileWriteTest, AddsNewValuesAfterTheLastValueOfTheSection)
{
    auto file = RegFile::Parse(File("\"A\"=dword:1\n; trailing comment\n\n[Other]\n"), Key);
    file.Set("B", Text("1"));
    file.Set("C", Bytes(RegistryKind::Binary, {0xAB, 0x01}));
    file.Set("b", Text("0"));
    EXPECT_EQ(file.Serialize(), File("\"A\"=dword:1\n\"b\"=\"0\"\n\"C\"=hex:ab,01\n; trailing comment\n\n[Other]\n"));
}

TEST(RegFileWriteTest, KeepsOneValuePerName)
{
    auto file = RegFile::Parse(File("\"A\"=dword:1\n\"X\"=\"y\"\n\"a\"=dword:2\n"), Key);
    file.Set("A", Number(3));
    EXPECT_EQ(file.Serialize(), File("\"X\"=\"y\"\n\"A\"=dword:00000003\n"));
}

TEST(RegFileWriteTest, NeverWritesUnderAnotherKeysHeader)
{
    const std::string other = "[HKEY_CURRENT_USER\\Software\\OtherApp] ; window state\n\"Left\"=dword:00000005\n";
    auto file = RegFile::Parse(File("\"A\"=dword:00000001\n\n" + other), Key);
    file.Set("B", Number(2));
    EXPECT_EQ(file.Serialize(), File("\"A\"=dword:00000001\n\"B\"=dword:00000002\n\n" + other));
}

TEST(RegFileWriteTest, StartsAFileWithTheHeaderAndTheSection)
{
    RegFile file = RegFile::Parse("", Key);
    file.Set("A", Text("a \"q\" \\"));
    EXPECT_EQ(file.Serialize(), File("\"A\"=\"a \\\"q\\\" \\\\\"\n\n"));
}

TEST(RegFileWriteTest, AppendsTheSectionToAForeignFile)
{
    auto file = RegFile::Parse("REGEDIT4\r\n\r\n[Other]\r\n\"X\"=\"y\"", Key);
    file.Set("A", Number(1));
    EXPECT_EQ(file.Serialize(),
              "REGEDIT4\r\n\r\n[Other]\r\n\"X\"=\"y\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=dword:00000001\r\n\r\n");
}

TEST(RegFileWriteTest, WritesInTheFilesOwnLineEnds)
{
    auto file = RegFile::Parse("REGEDIT4\r\r[Other]\r\"X\"=\"y\"\r", Key);
    file.Set("A", Number(1));
    EXPECT_EQ(file.Serialize(),
              "REGEDIT4\r\r[Other]\r\"X\"=\"y\"\r\r"
              "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\"A\"=dword:00000001\r\r");
}

TEST(RegFileWriteTest, KeepsTheByteOrderMark)
{
    auto bom = RegFile::Parse("\xEF\xBB\xBF" + File(""), Key);
    bom.Set("A", Number(1));
    EXPECT_EQ(bom.Serialize(), "\xEF\xBB\xBF" + File("\"A\"=dword:00000001\n"));
}

TEST(RegFileWriteTest, Utf16FileIsWrittenBackInItsOwnEncoding)
{
    // Whole, with a character beyond ASCII, with a lone surrogate in another
    // key's value, cut at an odd byte, in either byte order, with or without
    // a byte order mark: every byte read is written back as it was, and the
    // value set is added in the file's own encoding.
    const auto utf16 = [](std::string_view text, bool bigEndian) {
        std::string out;
        for (const char c : text) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return out;
    };
    for (const bool bigEndian : {false, true}) {
        for (const std::string& bom : {std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE"), std::string()}) {
            const std::string head =
                bom + utf16("Windows Registry Editor Version 5.00\r\n\r\n[Other]\r\n\"X\"=\"", bigEndian);
            const std::string tail =
                utf16("\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=\"1\"\r\n", bigEndian);
            const std::string added = utf16("\"B\"=dword:00000002\r\n", bigEndian);
            const std::string e9 = bigEndian ? std::string("\x00\xE9", 2) : std::string("\xE9\x00", 2);
            const std::string surrogate = bigEndian ? std::string("\xD8\x00", 2) : std::string("\x00\xD8", 2);
            const std::string pair =
                bigEndian ? std::string("\xD8\x3D\xDE\x00", 4) : std::string("\x3D\xD8\x00\xDE", 4);
            const struct {
                std::string file;
                std::string written;
            } cases[] = {
                {head + e9 + tail, head + e9 + tail + added},
                {head + surrogate + tail, head + surrogate + tail + added},
                {head + pair + tail, head + pair + tail + added},
                {head + tail + "\x0A", head + tail + added + "\x0A"},
            };
            for (const auto& c : cases) {
                auto file = RegFile::Parse(c.file, Key);
                EXPECT_EQ(file.Serialize(), c.file);
                EXPECT_EQ(file.Find("A"), Text("1"));
                file.Set("B", Number(2));
                EXPECT_EQ(file.Serialize(), c.written) << bigEndian << bom.size();
                EXPECT_EQ(RegFile::Parse(c.written, Key).Find("B"), Number(2));
            }
        }
    }
}

TEST(RegFileWriteTest, PaddingReadsAsBlankLinesInTheFilesEncoding)
{
    // What a write in place pads a shorter text with, seen by a later start
    // should the write be cut before the file is cut to size.
    const std::string body = "Windows Registry Editor Version 5.00\r\n\r\n[Other]\r\n\"X\"=\"y\"\r\n\r\n" +
                             std::string("[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n\"A\"=\"1\"\r\n");
    const auto utf16 = [&](bool bigEndian, bool bom, bool odd) {
        std::string out = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (const char c : body) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return odd ? out + "\x41" : out;
    };
    const struct {
        std::string text;
        bool oddTail;
    } files[] = {{body, false},
                 {utf16(false, true, false), false},
                 {utf16(true, true, false), false},
                 {utf16(false, false, false), false},
                 {utf16(true, false, false), false},
                 {utf16(false, true, true), true},
                 {utf16(true, true, true), true}};
    for (const auto& f : files) {
        auto file = RegFile::Parse(f.text, Key);
        file.Set("B", Number(2));
        const std::string written = file.Serialize();
        for (const std::size_t extra : {1u, 2u, 7u, 600u}) {
            SCOPED_TRACE(::testing::Message() << "size " << f.text.size() << " extra " << extra);
            const std::string padded = written + file.Padding(written.size(), extra);
            ASSERT_EQ(padded.size(), written.size() + extra);
            const auto again = RegFile::Parse(padded, Key);
            EXPECT_EQ(again.Find("B"), Number(2));
            // A file cut at an odd byte ends in half a character, which the
            // padding completes into one: only the rest is blank.
            if (f.oddTail) continue;
            EXPECT_EQ(again.UnreadableLines(), 0u);
            EXPECT_FALSE(again.Changed());  // no fragment a save would drop
            EXPECT_EQ(again.Serialize(), padded);
        }
    }
}

TEST(RegFileWriteTest, EightBitFilesWithAFewNulsStayEightBit)
{
    // Only a file of nearly all NUL pairs is UTF-16.
    for (const std::string& text :
         {File(std::string("\"X\"=\"a\0b\"\n", 10)), std::string("A\0", 2), File("\"A\"=hex:00,00,00,00\n")}) {
        auto file = RegFile::Parse(text, Key);
        file.Set("B", Number(2));
        EXPECT_NE(file.Serialize().find("\"B\"=dword:00000002\n"), std::string::npos);
    }
}

TEST(RegFileWriteTest, TornLastLineOfTheSectionIsDropped)
{
    // A copy cut short ends in a fragment; had an editor later completed the
    // line, "dword:0000000" would read as 0 and win over the value saved.
    for (const std::string fragment : {"\"A\"=dword:0000000", "\"A\"=hex:01,\\", "\"A", "junk"}) {
        auto file = RegFile::Parse(File("\"A\"=dword:00000005\n\"B\"=\"x\"\n" + fragment), Key);
        EXPECT_EQ(file.Find("A"), Number(5)) << fragment;
        EXPECT_TRUE(file.Changed()) << fragment;
        const auto text = file.Serialize();
        EXPECT_EQ(text, File("\"A\"=dword:00000005\n\"B\"=\"x\"\n")) << fragment;
        file.Set("C", Number(1));
        EXPECT_EQ(file.Serialize(), File("\"A\"=dword:00000005\n\"B\"=\"x\"\n\"C\"=dword:00000001\n")) << fragment;
    }
}

TEST(RegFileWriteTest, LastLineReadInFullGetsItsLineEndBeforeWhatIsAdded)
{
    for (const std::string last : {"\"A\"=dword:00000005", "\"A\"=\"x\"", "@=\"d\""}) {
        auto file = RegFile::Parse(File(last), Key);
        EXPECT_FALSE(file.Changed());
        file.Set("B", Number(1));
        const auto again = RegFile::Parse(file.Serialize(), Key);
        EXPECT_EQ(again.Find("B"), Number(1)) << last;
        EXPECT_NE(file.Serialize().find(last + "\n"), std::string::npos) << last;
    }
}

TEST(RegFileWriteTest, TextThatCannotStandInQuotesIsRefused)
{
    auto file = RegFile::Parse(File("\"A\"=\"1\"\n"), Key);
    for (const std::string& text :
         {std::string("two\nlines"), std::string("cr\r"), std::string("tab\t"), std::string("nul\0", 4)})
        EXPECT_FALSE(file.Set("A", Text(text))) << ::testing::PrintToString(text);
    EXPECT_FALSE(file.Set("A", Bytes(RegistryKind::Other, {1})));
    EXPECT_FALSE(file.Set("A", RegistryValue{}));
    EXPECT_FALSE(file.Changed());
    EXPECT_EQ(file.Find("A"), Text("1"));
    EXPECT_TRUE(file.Set("A", Text("\xC3\xA9 \"quoted\" \\")));
    EXPECT_EQ(RegFile::Parse(file.Serialize(), Key).Find("A"), Text("\xC3\xA9 \"quoted\" \\"));
}

TEST(RegFileWriteTest, LongBinaryReadsBack)
{
    std::vector<std::uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    RegFile file = RegFile::Parse("", Key);
    file.Set("Long", Bytes(RegistryKind::Binary, bytes));
    EXPECT_EQ(RegFile::Parse(file.Serialize(), Key).Find("Long"), Bytes(RegistryKind::Binary, bytes));
}

TEST(RegFileWriteTest, LastLineCutAfterItsCarriageReturnKeepsItsSection)
{
    // The header line ends in a lone CR: values added after it must still
    // belong to it when the file is read back.
    for (const std::string newline : {"\r\n", "\n"}) {
        auto file =
            RegFile::Parse("REGEDIT4" + newline + newline + "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r", Key);
        file.Set("A", Number(1));
        EXPECT_EQ(RegFile::Parse(file.Serialize(), Key).Find("A"), Number(1))
            << ::testing::PrintToString(file.Serialize());
    }
}

TEST(RegFileWriteTest, ValueAfterADanglingContinuationStillReads)
{
    // A line that promises more hex data: what follows it is never taken
    // for its continuation.
    auto file = RegFile::Parse(File("\"A\"=hex:01,\\\n"), Key);
    file.Set("B", Number(1));
    EXPECT_EQ(RegFile::Parse(file.Serialize(), Key).Find("B"), Number(1));
    EXPECT_NE(file.Serialize().find("\"A\"=hex:01,\\\n"), std::string::npos);
}

TEST(RegFileWriteTest, CountsLinesOfTheSectionItCouldNotRead)
{
    EXPECT_EQ(RegFile::Parse(File("\"A\"=dword:1\n; comment\n\n"), Key).UnreadableLines(), 0u);
    EXPECT_EQ(RegFile::Parse(File("\"A\"=dword:x\nnonsense\n[unclosed\n"), Key).UnreadableLines(), 3u);
    EXPECT_EQ(
        RegFile::Parse("garbage\n[Other]\n\"A\"=hex:01,\\\n  02\n" + File("\"A\"=dword:1\n"), Key).UnreadableLines(),
        0u);
}

}  // namespace
