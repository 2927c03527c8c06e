#include "platform/terminal/TerminalCodes.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <term.h>
#include <termios.h>

namespace kwikup {

namespace {

// Bits a character takes on the line, as tputs counts them.
constexpr long bitsPerCharacter = 9;

std::string ecma48Move(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

std::string ecma48Colors(const ColorChange& change) {
    std::string parameters;
    const auto add = [&parameters](int n) {
        if (!parameters.empty()) parameters += ';';
        parameters += std::to_string(n);
    };
    if (change.reset) add(0);
    if (change.blink) add(5);
    if (change.bold) add(1);
    if (change.foreground >= 0) add(change.foreground < 8 ? 30 + change.foreground : 90 + change.foreground - 8);
    if (change.background >= 0) add(40 + change.background);
    // An empty SGR would reset everything.
    return parameters.empty() ? std::string() : "\x1b[" + parameters + 'm';
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

PaddingRule paddingOfTerminal(int fd) {
    PaddingRule rule;
    rule.xonXoff = flag("xon");
    const int pb = tigetnum("pb");
    rule.paddingBaudRate = pb > 0 ? pb : 0;
    termios modes{};
    if (fd >= 0 && tcgetattr(fd, &modes) == 0) {
        static constexpr struct {
            speed_t speed;
            long rate;
        } rates[] = {{B50, 50},       {B75, 75},       {B110, 110},     {B134, 134},   {B150, 150},
                     {B200, 200},     {B300, 300},     {B600, 600},     {B1200, 1200}, {B1800, 1800},
                     {B2400, 2400},   {B4800, 4800},   {B9600, 9600},   {B19200, 19200},
                     {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
        const speed_t speed = cfgetospeed(&modes);
        for (const auto& r : rates) {
            if (r.speed == speed) rule.baudRate = r.rate;
        }
    }
    rule.hasPadCharacter = !flag("npc");
    const std::string pad = capability("pad");
    rule.padCharacter = pad.empty() ? '\0' : pad[0];
    return rule;
}

PaddingRule terminalPadding;

// tparm keeps its result in a static buffer: copy it out at once.
std::string expand(const std::string& format, long p1, long p2 = 0) {
    if (format.empty()) return {};
    char* result = tparm(format.c_str(), p1, p2, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
    return result ? applyPadding(result, terminalPadding) : std::string();
}

std::string padded(const char* name) { return applyPadding(capability(name), terminalPadding); }

bool xtermLike() {
    return terminalNameStartsWith("xterm") || terminalNameStartsWith("tmux") || terminalNameStartsWith("rxvt") ||
           terminalNameStartsWith("vte");
}

}  // namespace

bool terminalNameStartsWith(std::string_view prefix) {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term).substr(0, prefix.size()) == prefix;
}

std::string applyPadding(std::string_view text, const PaddingRule& rule) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t marker = text.find("$<", i);
        if (marker == std::string_view::npos) break;
        out.append(text.substr(i, marker - i));
        std::size_t j = marker + 2;
        long tenths = 0;
        bool digits = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            tenths = tenths * 10 + (text[j++] - '0');
            digits = true;
        }
        tenths *= 10;
        if (j < text.size() && text[j] == '.') {
            ++j;
            if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                tenths += text[j++] - '0';
                digits = true;
            }
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        }
        bool mandatory = false;
        while (j < text.size() && (text[j] == '*' || text[j] == '/')) mandatory = mandatory || text[j++] == '/';
        if (!digits || j >= text.size() || text[j] != '>') {
            // Not a padding marker: the text stays as it is.
            out += "$<";
            i = marker + 2;
            continue;
        }
        i = j + 1;
        const bool needed = mandatory || (!rule.xonXoff && rule.baudRate >= rule.paddingBaudRate);
        if (!needed || !rule.hasPadCharacter) continue;
        const long count = (tenths * rule.baudRate + bitsPerCharacter * 10000 - 1) / (bitsPerCharacter * 10000);
        out.append(static_cast<std::size_t>(count), rule.padCharacter);
    }
    out.append(text.substr(i));
    return out;
}

TerminalCodes ecma48Codes(bool utf8) {
    TerminalCodes codes;
    codes.moveCursor = ecma48Move;
    codes.changeColors = ecma48Colors;
    codes.setScrollRegion = [](int top, int bottom) {
        return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    };
    codes.moveForward = [](int count) { return "\x1b[" + std::to_string(count) + 'C'; };
    codes.forwardOne = "\x1b[C";
    codes.backOne = "\b";
    codes.clearScreen = "\x1b[H\x1b[2J";
    codes.eraseLineEnd = "\x1b[K";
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
    TERMINAL* previous = cur_term;
    if (setupterm(nullptr, fd, &error) != 0) return false;
    // Set up again (for another $TERM): the terminal set up before is no longer used.
    if (previous != nullptr && previous != cur_term) del_curterm(previous);
    terminalPadding = paddingOfTerminal(fd);
    return true;
}

namespace {

// The colours, where the terminal has eight or more.
void setColorCodes(TerminalCodes& codes) {
    const std::string setaf = capability("setaf");
    const std::string setab = capability("setab");
    const int colorCount = tigetnum("colors");
    if (!setaf.empty() && !setab.empty() && colorCount >= 8) {
        const std::string reset = padded("sgr0");
        const std::string blinkOn = padded("blink");
        const std::string boldOn = padded("bold");
        codes.brightByBold = colorCount < 16;
        codes.changeColors = [=](const ColorChange& change) {
            std::string out;
            if (change.reset) out += reset.empty() ? std::string("\x1b[0m") : reset;
            if (change.blink) out += blinkOn;
            if (change.bold) out += boldOn;
            if (change.foreground >= 0) out += expand(setaf, change.foreground);
            if (change.background >= 0) out += expand(setab, change.background);
            return out;
        };
    }
}

// The cursor's shapes, and the shape it is given back in.
void setCursorShapeCodes(TerminalCodes& codes) {
    const std::string ss = capability("Ss");
    if (!ss.empty()) {
        codes.underlineCursor = expand(ss, 3);
        codes.blockCursor = expand(ss, 1);
        const std::string se = padded("Se");
        codes.startupCursor = se.empty() ? expand(ss, 0) : se;
    } else if (terminalNameStartsWith("linux")) {
        // The Linux console's own cursor sizes: underline, lower half, default.
        codes.underlineCursor = "\x1b[?2c";
        codes.blockCursor = "\x1b[?4c";
        codes.startupCursor = "\x1b[?0c";
    } else if (!xtermLike() && !terminalNameStartsWith("screen")) {
        codes.underlineCursor.clear();
        codes.blockCursor.clear();
        codes.startupCursor.clear();
    }
    // GNU screen neither tells the cursor's shape (it prints the question) nor gives it
    // back as it was; tmux, which may have the same $TERM, does both its own way. Where
    // screen sets STY, it may be the one that reads what is sent, tmux around it or not.
    if (terminalNameStartsWith("screen") && (std::getenv("TMUX") == nullptr || std::getenv("STY") != nullptr)) {
        codes.underlineCursor.clear();
        codes.blockCursor.clear();
        codes.startupCursor.clear();
    }
}

// The cursor's colour, where it can be set and given back.
void setCursorColorCodes(TerminalCodes& codes) {
    if (const std::string cs = capability("Cs"); !cs.empty()) {
        // Cs takes a string: tparm cannot expand it, but every known entry has it last.
        // Without Cr the colour could not be given back: it is left alone.
        const std::size_t at = cs.find("%p1%s");
        if (at != std::string::npos && !capability("Cr").empty()) {
            const std::string before = applyPadding(cs.substr(0, at), terminalPadding);
            const std::string after = applyPadding(cs.substr(at + 5), terminalPadding);
            codes.setCursorColor = [before, after](const std::string& color) { return before + color + after; };
            codes.startupCursorColor = padded("Cr");
        }
    } else if (xtermLike()) {
        // The xterm control sequence, which these terminals understand; not all of them go
        // back to their own colour by xterm's reset (rxvt ignores it), so the colour is set
        // only once the terminal has told what it was (startupCursorColor, empty until then).
        codes.setCursorColor = [](const std::string& color) { return "\x1b]12;" + color + "\a"; };
    }
}

}  // namespace

TerminalCodes terminfoCodes(bool utf8) {
    TerminalCodes codes = ecma48Codes(utf8);
    if (std::string cup = capability("cup"); !cup.empty()) {
        codes.moveCursor = [cup](int row, int column) { return expand(cup, row, column); };
    }
    codes.moveToColumn = nullptr;
    if (std::string hpa = capability("hpa"); !hpa.empty()) {
        codes.moveToColumn = [hpa](int column) { return expand(hpa, column); };
    }
    codes.moveForward = nullptr;
    if (std::string cuf = capability("cuf"); !cuf.empty()) {
        codes.moveForward = [cuf](int count) { return expand(cuf, count); };
    }
    codes.forwardOne = padded("cuf1");
    codes.backOne = padded("cub1");
    if (std::string csr = capability("csr"); !csr.empty()) {
        codes.setScrollRegion = [csr](int top, int bottom) { return expand(csr, top, bottom); };
    }
    setColorCodes(codes);
    codes.backgroundColorErase = flag("bce");
    codes.deferredWrap = flag("am") && flag("xenl");
    if (std::string clear = padded("clear"); !clear.empty()) codes.clearScreen = clear;
    codes.eraseLineEnd = padded("el");
    if (std::string ech = capability("ech"); !ech.empty()) {
        codes.eraseCharacters = [ech](int count) { return expand(ech, count); };
    }
    if (std::string rep = capability("rep"); !rep.empty()) {
        codes.repeatCharacter = [rep](char character, int count) { return expand(rep, character, count); };
    }
    if (std::string civis = padded("civis"); !civis.empty()) codes.hideCursor = civis;
    if (std::string cnorm = padded("cnorm"); !cnorm.empty()) codes.showCursor = cnorm;
    if (std::string sgr0 = padded("sgr0"); !sgr0.empty()) codes.resetColors = sgr0;
    if (std::string bel = padded("bel"); !bel.empty()) codes.bellSound = bel;
    setCursorShapeCodes(codes);
    setCursorColorCodes(codes);
    return codes;
}

}  // namespace kwikup
