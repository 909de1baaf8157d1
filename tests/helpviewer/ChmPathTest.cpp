#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpviewer/ChmPath.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

// ------------------------------------------------------------ object names

struct PathCase {
    const char* Base;
    const char* Link;
    std::optional<std::string> Expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    // Most rows resolve from the same page; only the others name theirs.
    *os << ::testing::PrintToString(std::string(c.Link));
    if (std::string_view(c.Base) != "/a/b.htm") *os << " from " << ::testing::PrintToString(std::string(c.Base));
}

class ResolveChmPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResolveChmPathTest, Resolves)
{
    EXPECT_EQ(ResolveChmPath(GetParam().Base, GetParam().Link), GetParam().Expected)
        << GetParam().Base << " + " << GetParam().Link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, ResolveChmPathTest,
    ::testing::Values(PathCase{"/a/b.htm", "c.htm", "/a/c.htm"}, PathCase{"/a/b.htm", "./c.htm", "/a/c.htm"},
                      PathCase{"/a/b.htm", "../c.htm", "/c.htm"}, PathCase{"/a/b.htm", "/x/y.htm", "/x/y.htm"},
                      PathCase{"/a/b.htm", "d/../e.htm", "/a/e.htm"}, PathCase{"/a/b.htm", "x\\y.htm", "/a/x/y.htm"},
                      PathCase{"/a/b.htm", "c.htm#part", "/a/c.htm"}, PathCase{"/a/b.htm", "c.htm?x=1#p", "/a/c.htm"},
                      PathCase{"/a/b.htm", "", "/a/b.htm"}, PathCase{"/", "index.htm", "/index.htm"},
                      PathCase{"", "index.htm", "/index.htm"},
                      PathCase{"/a/b.htm", "ms-its:other.chm::/p.htm", "/p.htm"},
                      PathCase{"/a/b.htm", "mk:@MSITStore:C:\\help\\x.chm::/d/p.htm#f", "/d/p.htm"},
                      // Nothing climbs above the root of the file.
                      PathCase{"/a/b.htm", "../../c.htm", std::nullopt}, PathCase{"/b.htm", "../c.htm", std::nullopt},
                      PathCase{"/a/b.htm", "/../etc/passwd", std::nullopt},
                      PathCase{"/a/b.htm", "..\\..\\c.htm", std::nullopt},
                      PathCase{"/a/b.htm", "ms-its:x.chm::/../c.htm", std::nullopt},
                      PathCase{"/a/b.htm", "/", std::nullopt}, PathCase{"/a/b.htm", "..", std::nullopt},
                      // Other schemes leave the file.
                      PathCase{"/a/b.htm", "http://example.org/x.htm", std::nullopt},
                      PathCase{"/a/b.htm", "file:///etc/passwd", std::nullopt},
                      PathCase{"/a/b.htm", "javascript:alert(1)", std::nullopt},
                      PathCase{"/a/b.htm", "C:/Windows/win.ini", std::nullopt},
                      PathCase{"/a/b.htm", "ms-its:no-separator.htm", std::nullopt}),
    vintrel::test::RowName());

TEST(ResolveChmPath, RefusesNamesChmlibCannotHold)
{
    EXPECT_EQ(ResolveChmPath("/", std::string(511, 'a')), "/" + std::string(511, 'a'));
    EXPECT_EQ(ResolveChmPath("/", std::string(512, 'a')), std::nullopt);
    EXPECT_EQ(ResolveChmPath("/", std::string("a\0b", 3)), std::nullopt);
}

struct MailCase {
    const char* Name;
    const char* Link;
    std::optional<std::string> Expected;
};

void PrintTo(const MailCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PlainMailLinkTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(PlainMailLinkTest, KeepsOnlyAnAddressAndASubject)
{
    EXPECT_EQ(PlainMailLink(GetParam().Link), GetParam().Expected) << GetParam().Link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlainMailLinkTest,
    ::testing::Values(
        MailCase{"AddressOnly", "mailto:help@vintrel.org", "mailto:help@vintrel.org"},
        MailCase{"AddressAndSubject", "mailto:help@vintrel.org?subject=Vintrel%20Program",
                 "mailto:help@vintrel.org?subject=Vintrel%20Program"},
        MailCase{"SchemeInCapitals", "MAILTO:a.b-c_d+e@x-y.example.org?Subject=Hi+there",
                 "mailto:a.b-c_d+e@x-y.example.org?subject=Hi%2Bthere"},
        MailCase{"EncodedAddress", "mailto:help%40vintrel.org", "mailto:help@vintrel.org"},
        MailCase{"Attachment", "mailto:help@vintrel.org?attach=/etc/passwd", std::nullopt},
        MailCase{"SubjectThenAttachment", "mailto:help@vintrel.org?subject=x&attach=/etc/passwd", std::nullopt},
        MailCase{"Body", "mailto:help@vintrel.org?body=hello", std::nullopt},
        MailCase{"CarbonCopy", "mailto:help@vintrel.org?cc=other@example.org", std::nullopt},
        MailCase{"TwoAddresses", "mailto:a@example.org,b@example.org", std::nullopt},
        MailCase{"HeaderInTheSubject", "mailto:a@example.org?subject=x%0D%0ABcc:%20b@example.org", std::nullopt},
        MailCase{"BrokenEscape", "mailto:a@example.org?subject=%zz", std::nullopt},
        MailCase{"NoAddress", "mailto:", std::nullopt}, MailCase{"NoDomain", "mailto:help@", std::nullopt},
        MailCase{"NameWithAngles", "mailto:Help%20%3Chelp@vintrel.org%3E", std::nullopt},
        MailCase{"OptionLikeAddress", "mailto:--attach=x@example.org", std::nullopt},
        MailCase{"NotMail", "http://example.org/", std::nullopt}),
    vintrel::test::RowName());

}  // namespace
}  // namespace vintrel
