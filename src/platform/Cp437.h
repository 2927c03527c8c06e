#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwikup {

// The Unicode glyph that the PC shows for a code page 437 code: code 0 as a blank, 1-31
// and 127 as the PC's symbols, 32-126 as ASCII, 128-255 as letters, box drawing and
// symbols.
char32_t cp437Glyph(std::uint8_t code);

// The code page 437 code that shows `glyph`; ASCII 32-126 map to themselves, control
// characters and glyphs the PC lacks to nothing. A few look-alikes (Greek beta, mu, the
// Ohm sign) give the code whose glyph stands for them.
std::optional<std::uint8_t> cp437Code(char32_t glyph);

// Appends `codePoint` in UTF-8; a surrogate or a value beyond U+10FFFF appends U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// A code page 437 text for a UTF-8 terminal: codes 128-255 as their glyphs in UTF-8, the
// others as they are, so that line ends and escape sequences keep working.
std::string utf8OfCp437Text(std::string_view text);

// The code page 437 text of a UTF-8 text, character by character; nothing when it is no
// valid UTF-8 or holds a character that code page 437 lacks.
std::optional<std::string> cp437OfUtf8(std::string_view utf8);

}  // namespace kwikup
