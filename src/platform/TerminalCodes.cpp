/*
 * Builds the strings and functions that drive a terminal. ecma48Codes fills a set from fixed
 * sequences; terminfoCodes starts from that set and replaces the entries for which terminfo has
 * capabilities, while the cursor shapes also depend on the name in TERM. The capabilities come
 * from the entry that setUpTerminfo loads into the library's global state, so that call must have
 * succeeded first. Both ways take PC colour numbers and turn them into ANSI order.
 */
#include "platform/TerminalCodes.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <term.h>

namespace kwikup {

namespace {

// PC colour numbers 0-7 in the order of the ANSI colours.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ecma48Move(int row, int column) {
    std::string move = "\x1b[";
    move += std::to_string(row + 1);
    move += ';';
    move += std::to_string(column + 1);
    move += 'H';
    return move;
}

// The leading 0 drops earlier attributes, so blink has to follow it. Bit 3 of the foreground picks
// the bright range: 14 on 1 gives 14 & 7 = 6, ANSI 3, hence 93, and background 44, in all Esc
// [0;93;44m.
std::string ecma48Colors(int foreground, int background, bool blink) {
    std::string sgr = "\x1b[0;";
    if (blink) sgr += "5;";
    const int ansi = ansiOfPc[foreground & 7];
    sgr += std::to_string((foreground & 8) ? 90 + ansi : 30 + ansi);
    sgr += ';';
    sgr += std::to_string(40 + ansiOfPc[background & 7]);
    sgr += 'm';
    return sgr;
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability;
    // both become the empty string, which callers read as missing.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// tparm keeps its result in a static buffer: copy it out at once.
std::string expand(const std::string& format, long p1, long p2 = 0) {
    if (format.empty()) return {};
    char* result = tparm(format.c_str(), p1, p2, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
    return result ? std::string(result) : std::string();
}

bool termNameStartsWith(std::string_view prefix) {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term).substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalCodes ecma48Codes(bool utf8) {
    TerminalCodes codes;
    codes.moveCursor = ecma48Move;
    codes.setColors = ecma48Colors;
    codes.setScrollRegion = [](int top, int bottom) {
        return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    };
    codes.clearScreen = "\x1b[H\x1b[2J";
    codes.hideCursor = "\x1b[?25l";
    codes.showCursor = "\x1b[?25h";
    codes.resetColors = "\x1b[0m";
    codes.utf8 = utf8;
    // DECSCUSR: blinking underline and blinking block, as the PC cursor blinks.
    codes.underlineCursor = "\x1b[3 q";
    codes.blockCursor = "\x1b[1 q";
    codes.startupCursor = "\x1b[0 q";
    return codes;
}

bool setUpTerminfo(int fd) {
    int error = 0;
    // Given a place for the error, setupterm returns on failure instead of printing a message and
    // ending the program.
    return setupterm(nullptr, fd, &error) == 0;
}

TerminalCodes terminfoCodes(bool utf8) {
    TerminalCodes codes = ecma48Codes(utf8);
    if (std::string cup = capability("cup"); !cup.empty()) {
        // The format is captured by value because the function outlives this call. Row and column
        // go in from 0; a cup format adds the 1 itself, by %i, where the terminal counts from 1.
        codes.moveCursor = [cup](int row, int column) { return expand(cup, row, column); };
    }
    if (std::string csr = capability("csr"); !csr.empty()) {
        codes.setScrollRegion = [csr](int top, int bottom) { return expand(csr, top, bottom); };
    }
    const std::string setaf = capability("setaf");
    const std::string setab = capability("setab");
    const int colorCount = tigetnum("colors");
    // tigetnum is negative when the number is absent, so such a terminal keeps the ECMA-48
    // colours.
    if (!setaf.empty() && !setab.empty() && colorCount >= 8) {
        const std::string reset = capability("sgr0");
        const std::string blinkOn = capability("blink");
        const std::string boldOn = capability("bold");
        const bool sixteen = colorCount >= 16;
        codes.setColors = [=](int foreground, int background, bool blink) {
            // The reset comes first to end the blink or bold of the previous colours; after them
            // it would cancel the new ones.
            std::string out = reset.empty() ? std::string("\x1b[0m") : reset;
            if (blink) out += blinkOn;
            const int ansi = ansiOfPc[foreground & 7];
            if (foreground & 8) {
                // Foreground 12 is ANSI 1 and bright: colour 9 with sixteen colours, otherwise
                // bold and colour 1.
                if (sixteen) {
                    out += expand(setaf, ansi + 8);
                } else {
                    out += boldOn + expand(setaf, ansi);
                }
            } else {
                out += expand(setaf, ansi);
            }
            out += expand(setab, ansiOfPc[background & 7]);
            return out;
        };
    }
    if (std::string clear = capability("clear"); !clear.empty()) codes.clearScreen = clear;
    if (std::string civis = capability("civis"); !civis.empty()) codes.hideCursor = civis;
    if (std::string cnorm = capability("cnorm"); !cnorm.empty()) codes.showCursor = cnorm;
    if (std::string sgr0 = capability("sgr0"); !sgr0.empty()) codes.resetColors = sgr0;
    if (std::string bel = capability("bel"); !bel.empty()) codes.bellSound = bel;

    const std::string ss = capability("Ss");
    if (!ss.empty()) {
        codes.underlineCursor = expand(ss, 3);
        codes.blockCursor = expand(ss, 1);
        const std::string se = capability("Se");
        codes.startupCursor = se.empty() ? expand(ss, 0) : se;
    } else if (termNameStartsWith("linux")) {
        // The Linux console's own cursor sizes: underline, lower half, default.
        codes.underlineCursor = "\x1b[?2c";
        codes.blockCursor = "\x1b[?4c";
        codes.startupCursor = "\x1b[?0c";
    } else if (!termNameStartsWith("xterm") && !termNameStartsWith("tmux") && !termNameStartsWith("screen") &&
               !termNameStartsWith("rxvt") && !termNameStartsWith("vte")) {
        // Empty strings mean that the shape cannot be changed; an unset TERM ends here too, as it
        // matches no prefix.
        codes.underlineCursor.clear();
        codes.blockCursor.clear();
        codes.startupCursor.clear();
    }
    return codes;
}

}  // namespace kwikup
