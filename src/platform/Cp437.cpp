/*
 * Translates between the PC's one-byte code page 437 and Unicode, both for single characters and
 * for whole UTF-8 texts. Two tables and one constant, read by code, give the glyph of a code; an
 * index sorted by glyph is built from them for the way back. The text functions stand on these:
 * one sends codes through cp437Glyph and appendUtf8, the other decodes UTF-8 itself and looks each
 * character up with cp437Code.
 */
#include "platform/Cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kwikup {

namespace {

// Codes 0-31 and 127-255; 32-126 are ASCII.
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t houseGlyph = U'\u2302';

// The position is the code minus 128, so the order of the entries is the mapping itself: the third
// entry, U+00E9, is code 130.
constexpr std::array<char32_t, 128> highGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Characters that keyboards and fonts give for what the PC draws as one glyph.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 6> lookAlikes = {{
    {U'\u03B2', 225},  // beta, drawn as sharp s
    {U'\u03BC', 230},  // Greek mu for the micro sign
    {U'\u2126', 234},  // Ohm sign for Omega
    {U'\u2205', 237},  // empty set for phi
    {U'\u03D5', 237},  // phi symbol
    {U'\u2208', 238},  // element of, drawn as epsilon
}};

using GlyphIndex = std::array<std::pair<char32_t, std::uint8_t>, 31 + 1 + 128 + lookAlikes.size()>;

// Codes 1-31 and 127-255 and the look-alikes, sorted by glyph.
GlyphIndex buildGlyphIndex() {
    // The loops below must fill every slot, since a leftover {0, 0} would sort first and make
    // U+0000 map to code 0 instead of to nothing.
    GlyphIndex index{};
    std::size_t n = 0;
    // Code 0 is left out because its glyph is the blank, which belongs to code 32.
    for (int code = 1; code < 32; ++code) index[n++] = {lowGlyphs[code], static_cast<std::uint8_t>(code)};
    index[n++] = {houseGlyph, 127};
    for (int code = 128; code < 256; ++code) index[n++] = {highGlyphs[code - 128], static_cast<std::uint8_t>(code)};
    for (const auto& entry : lookAlikes) index[n++] = entry;
    std::sort(index.begin(), index.end());
    return index;
}

}  // namespace

char32_t cp437Glyph(std::uint8_t code) {
    if (code < 32) return lowGlyphs[code];
    if (code < 127) return code;
    if (code == 127) return houseGlyph;
    return highGlyphs[code - 128];
}

std::optional<std::uint8_t> cp437Code(char32_t glyph) {
    // Other values below 128 fall through to the index, which holds none of them, and so come back
    // as nothing.
    if (glyph >= 32 && glyph < 127) return static_cast<std::uint8_t>(glyph);
    // Built once, on the first call that gets past the ASCII range, and shared by later calls.
    static const GlyphIndex index = buildGlyphIndex();
    const auto found = std::lower_bound(index.begin(), index.end(), glyph,
                                        [](const auto& entry, char32_t g) { return entry.first < g; });
    // The search stops at the first entry not below the glyph, which may be a neighbour, hence the
    // comparison. U+03BC finds its look-alike entry and gives 230, whose own glyph is U+00B5, so a
    // look-alike does not survive a round trip.
    if (found == index.end() || found->first != glyph) return std::nullopt;
    return found->second;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
    const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        // U+00E9 shifted right by six leaves 3, giving the lead byte 0xC3; its low six bits, 0x29,
        // give 0xA9.
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+2302 becomes 0xE2 0x8C 0x82.
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | (codePoint >> 18));
        byte(0x80 | ((codePoint >> 12) & 0x3F));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

std::string utf8OfCp437Text(std::string_view text) {
    std::string out;
    // Only a lower bound: a code from 128 on takes two or three bytes.
    out.reserve(text.size());
    for (char character : text) {
        // Plain char may be signed; without the cast, codes from 128 on would compare as negative
        // and pass for ASCII.
        const auto code = static_cast<std::uint8_t>(character);
        if (code < 0x80) {
            out.push_back(character);
        } else {
            appendUtf8(out, cp437Glyph(code));
        }
    }
    return out;
}

std::optional<std::string> cp437OfUtf8(std::string_view utf8) {
    std::string codes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The high bits of the lead byte tell the length; 0 marks a byte that cannot begin a
        // character, such as a stray continuation byte 0x80-0xBF.
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        // The length check also keeps the loop below from reading past the end of a text cut off
        // inside a character.
        if (length == 0 || at + length > utf8.size()) return std::nullopt;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // An overlong form spells a character that has a shorter one.
        constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < shortest[length]) return std::nullopt;
        const std::optional<std::uint8_t> code = cp437Code(codePoint);
        // One character without a code fails the whole text, line ends and tabs included.
        // Surrogates and values beyond U+10FFFF, which the decoding above lets through, are
        // refused here too.
        if (!code) return std::nullopt;
        codes += static_cast<char>(*code);
        at += length;
    }
    // An empty text gives an empty string, not nothing.
    return codes;
}

}  // namespace kwikup
