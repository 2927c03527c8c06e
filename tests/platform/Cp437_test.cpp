/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8 text. Tables
 * of inputs and expected results run through the functions one row at a time, and SCOPED_TRACE
 * names the row that failed. The glyph table and its reverse lookup are held against each other,
 * while whole strings are converted in both directions.
 */
#include "platform/Cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kwikup {
namespace {

TEST(Cp437, GlyphsOfThePcCharacterSet) {
    // Codes below 32 and 127 are expected as the pictures the PC showed for them, not as control
    // characters: 1 is U+263A and 127 is U+2302. Code 0 shows as a blank, like 32.
    const std::vector<std::pair<int, char32_t>> cases = {
        {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {7, U'\u2022'},   {13, U'\u266A'},
        {20, U'\u00B6'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},
        {127, U'\u2302'}, {128, U'\u00C7'}, {154, U'\u00DC'}, {158, U'\u20A7'}, {176, U'\u2591'},
        {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'}, {219, U'\u2588'}, {225, U'\u00DF'},
        {227, U'\u03C0'}, {230, U'\u00B5'}, {251, U'\u221A'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (const auto& [code, glyph] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(code)), glyph);
    }
}

TEST(Cp437, EveryCodeFromOneUpHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    // Code 0 is left out because it shares the blank with 32: its glyph would not be unique, and
    // the way back could give only one of the two.
    for (int code = 1; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second);
        EXPECT_EQ(cp437Code(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(code)));
    }
}

TEST(Cp437, CodesOfCharactersBeyondTheGlyphs) {
    // Look-alikes share a code: Greek beta takes 225, the code whose own glyph is U+00DF. Control
    // characters have no code, though codes 1 and 127 have glyphs.
    const std::vector<std::pair<char32_t, std::optional<std::uint8_t>>> cases = {
        {U'\u03B2', 225},        {U'\u03BC', 230},        {U'\u2126', 234},
        {U'\u20AC', std::nullopt}, {U'\u00C0', std::nullopt}, {U'\u0001', std::nullopt},
        {U'\u007F', std::nullopt}, {U'\u0000', std::nullopt}, {U'\U0001F600', std::nullopt},
    };
    for (const auto& [glyph, code] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(glyph));
        EXPECT_EQ(cp437Code(glyph), code);
    }
}

TEST(Cp437, TakesUtf8TextAsTheCodesThatShowIt) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"tool.zip", "tool.zip"},
        {"t\xc3\xb6\xc3\xb6l.zip", "t\x94\x94l.zip"},
        {"\xe2\x96\x91\xce\xb2", "\xb0\xe1"},
        {"\xe2\x82\xac.zip", std::nullopt},      // the euro sign is not in the code page
        {"t\x94l.zip", std::nullopt},              // code page 437 bytes are no UTF-8
        {"\xc3", std::nullopt},                    // cut short
        {"\xc0\xaf", std::nullopt},                // overlong
        {"\xf0\x9f\x98\x80", std::nullopt},
    };
    for (const auto& [utf8, codes] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(cp437OfUtf8(utf8), codes);
    }
}

TEST(Cp437, AppendsUtf8) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {U'A', "A"},
        {U'\u00E9', "\xc3\xa9"},
        {U'\u07FF', "\xdf\xbf"},
        {U'\u2591', "\xe2\x96\x91"},
        {U'\uFFFF', "\xef\xbf\xbf"},
        {U'\U0001F600', "\xf0\x9f\x98\x80"},
        {U'\U0010FFFF', "\xf4\x8f\xbf\xbf"},
        {char32_t{0xD800}, "\xef\xbf\xbd"},
        {char32_t{0x110000}, "\xef\xbf\xbd"},
    };
    for (const auto& [codePoint, utf8] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(codePoint));
        // The starting x shows that the bytes are appended and earlier text stays; surrogates and
        // values above 0x10FFFF come out as U+FFFD, ef bf bd.
        std::string out = "x";
        appendUtf8(out, codePoint);
        EXPECT_EQ(out, "x" + utf8);
    }
}

// Only the codes above ASCII change, so line ends and escape sequences reach the terminal whole.
TEST(Cp437, TextForAUtf8TerminalKeepsAsciiAndControlsAsTheyAre) {
    EXPECT_EQ(utf8OfCp437Text("T\x94\x94L.ZIP\r\n\x1b[0m\x01"), "T\u00f6\u00f6L.ZIP\r\n\x1b[0m\x01");
    EXPECT_EQ(utf8OfCp437Text("\xc9\xcd\xbb"), "\u2554\u2550\u2557");
}

}  // namespace
}  // namespace kwikup
