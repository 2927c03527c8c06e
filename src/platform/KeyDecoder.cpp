#include "platform/KeyDecoder.h"

#include "platform/Cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace kwikup {

namespace {

constexpr char escape = '\x1b';

// An unfinished control sequence longer than this is garbage, not a key still arriving.
constexpr std::size_t longestControlSequence = 64;

// The answers asked for are a few dozen bytes; one that runs on past this was typed or
// pasted, and its bytes are keys.
constexpr std::size_t longestAnswer = 256;

// The bytes may still become the introducer of an answer string.
constexpr std::size_t introducerMayFollow = std::string_view::npos;

// The length of the introducer of an answer string at the front of `bytes` (Esc and ] or
// P): Esc ] number ; for an OSC string, Esc P number $ r or Esc P number + r for a status
// report. 0 where the bytes are none, introducerMayFollow where they end too soon to tell.
// A typed Esc and a character never go on like that.
std::size_t answerIntroducer(std::string_view bytes) {
    std::size_t i = 2;
    const auto digitsFrom = [&bytes](std::size_t at) {
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
        return at;
    };
    if (bytes[1] == ']') {
        const std::size_t end = digitsFrom(i);
        if (end == bytes.size()) return introducerMayFollow;
        return end > i && bytes[end] == ';' ? end + 1 : 0;
    }
    i = digitsFrom(i);
    if (i == bytes.size()) return introducerMayFollow;
    if (bytes[i] != '$' && bytes[i] != '+') return 0;
    if (++i == bytes.size()) return introducerMayFollow;
    return bytes[i] == 'r' ? i + 1 : 0;
}

struct AnswerScan {
    // Bytes taken from the front; 0 while the answer is still arriving.
    std::size_t taken = 0;
    bool complete = false;
};

// An answer string runs to its terminator: ST (Esc \), or BEL for an OSC string. Another
// control character (Enter, Esc) breaks it off; what came of it is dropped, and that
// character is decoded as usual.
AnswerScan scanAnswer(std::string_view bytes, std::size_t introducer) {
    const bool osc = bytes[1] == ']';
    for (std::size_t j = introducer; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c == '\a' && osc) return {j + 1, true};
        if (c == escape) {
            if (j + 1 == bytes.size()) return {};
            return bytes[j + 1] == '\\' ? AnswerScan{j + 2, true} : AnswerScan{j, false};
        }
        if (static_cast<std::uint8_t>(c) < 0x20) return {j, false};
    }
    return {};
}

bool answerHasBegun(std::string_view bytes) {
    if (bytes.size() < 2 || bytes[0] != escape || (bytes[1] != ']' && bytes[1] != 'P')) return false;
    const std::size_t introducer = answerIntroducer(bytes);
    return introducer != 0 && introducer != introducerMayFollow;
}

struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// In the order of NamedKey.
constexpr std::array<ScanCodes, 22> namedKeyCodes = {{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151},  // Home
    {72, 72, 141, 152},  // Up
    {73, 73, 132, 153},  // PgUp
    {75, 75, 115, 155},  // Left
    {77, 77, 116, 157},  // Right
    {79, 79, 117, 159},  // End
    {80, 80, 145, 160},  // Down
    {81, 81, 118, 161},  // PgDn
    {82, 82, 146, 162},  // Ins
    {83, 83, 147, 163},  // Del
}};

std::string extendedKey(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The keys of each row of the PC keyboard have consecutive scan codes, and with Alt
// held the BIOS gives those scan codes (the digit row is moved to 120 and up).
struct AltRow {
    std::string_view keys;
    std::uint8_t firstScanCode;
};
constexpr std::array<AltRow, 7> altRows = {{
    {"\x1b", 1},
    {"\b", 14},
    {"qwertyuiop[]", 16},
    {"\r", 28},
    {"asdfghjkl;'`", 30},
    {"\\zxcvbnm,./", 43},
    {"1234567890-=", 120},
}};

std::optional<std::string> altVariant(const std::string& key) {
    if (key.size() == 1) {
        char c = key[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const AltRow& row : altRows) {
            const auto at = row.keys.find(c);
            if (at != std::string_view::npos) return extendedKey(static_cast<std::uint8_t>(row.firstScanCode + at));
        }
        return std::nullopt;
    }
    if (key.size() == 2 && key[0] == '\0') {
        const auto scanCode = static_cast<std::uint8_t>(key[1]);
        for (const ScanCodes& codes : namedKeyCodes) {
            if (scanCode == codes.plain || scanCode == codes.shift || scanCode == codes.ctrl || scanCode == codes.alt)
                return extendedKey(codes.alt);
        }
    }
    return std::nullopt;
}

std::string ordinaryKey(char byte) {
    if (byte == '\0') return extendedKey(3);  // Ctrl+2
    if (byte == '\x7f') return "\b";
    return std::string(1, byte);
}

// Esc and a printable character are Esc and then that character: inside tmux or screen a
// letter typed soon after Esc arrives with it, and Alt+letter is of no use at a prompt.
bool isPrintable(char c) { return c >= 0x20 && c <= 0x7e; }

bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3f; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2f; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }

struct LetterKey {
    char final;
    NamedKey key;
    bool sentAfterCsi;  // F1-F4 come only after SS3 when unmodified
};
constexpr std::array<LetterKey, 10> letterKeys = {{
    {'A', NamedKey::up, true},    {'B', NamedKey::down, true}, {'C', NamedKey::right, true},
    {'D', NamedKey::left, true},  {'H', NamedKey::home, true}, {'F', NamedKey::end, true},
    {'P', NamedKey::f1, false},   {'Q', NamedKey::f2, false},  {'R', NamedKey::f3, false},
    {'S', NamedKey::f4, false},
}};

struct NumberedKey {
    int number;
    NamedKey key;
    unsigned modifiers;
};
// VT220 numbering, with rxvt's Home and End. Where a keyboard has no F13-F20, rxvt and
// the Linux console send them for Shift+F3 to Shift+F10 (Shift+F1 and F2 share F11 and
// F12).
constexpr std::array<NumberedKey, 28> numberedKeys = {{
    {1, NamedKey::home, 0},      {2, NamedKey::insert, 0},   {3, NamedKey::del, 0},
    {4, NamedKey::end, 0},       {5, NamedKey::pageUp, 0},   {6, NamedKey::pageDown, 0},
    {7, NamedKey::home, 0},      {8, NamedKey::end, 0},      {11, NamedKey::f1, 0},
    {12, NamedKey::f2, 0},       {13, NamedKey::f3, 0},      {14, NamedKey::f4, 0},
    {15, NamedKey::f5, 0},       {17, NamedKey::f6, 0},      {18, NamedKey::f7, 0},
    {19, NamedKey::f8, 0},       {20, NamedKey::f9, 0},      {21, NamedKey::f10, 0},
    {23, NamedKey::f11, 0},      {24, NamedKey::f12, 0},     {25, NamedKey::f3, shiftModifier},
    {26, NamedKey::f4, shiftModifier}, {28, NamedKey::f5, shiftModifier}, {29, NamedKey::f6, shiftModifier},
    {31, NamedKey::f7, shiftModifier}, {32, NamedKey::f8, shiftModifier}, {33, NamedKey::f9, shiftModifier},
    {34, NamedKey::f10, shiftModifier},
}};

constexpr std::array<NamedKey, 4> rxvtArrows = {NamedKey::up, NamedKey::down, NamedKey::right, NamedKey::left};

// The keypad in application mode sends SS3 and a letter for each of its characters.
constexpr std::string_view keypadFinals = "MXjklmnopqrstuvwxy";
constexpr std::string_view keypadCharacters = "\r=*+,-./0123456789";

std::vector<KeySequence> builtInSequences() {
    const std::string csi = "\x1b[";
    const std::string ss3 = "\x1bO";
    std::vector<KeySequence> list;
    const auto add = [&list](std::string bytes, std::string key) {
        list.push_back({std::move(bytes), std::move(key)});
    };
    // xterm's modifier parameter: 1 + Shift (1) + Alt (2) + Ctrl (4).
    const auto modifierParameter = [](unsigned modifiers) { return std::to_string(1 + modifiers); };
    constexpr unsigned allModifiers = shiftModifier | altModifier | ctrlModifier;

    for (const LetterKey& k : letterKeys) {
        add(ss3 + k.final, pcKey(k.key, 0));
        if (k.sentAfterCsi) add(csi + k.final, pcKey(k.key, 0));
        for (unsigned m = 1; m <= allModifiers; ++m) add(csi + "1;" + modifierParameter(m) + k.final, pcKey(k.key, m));
    }
    for (const NumberedKey& k : numberedKeys) {
        const std::string prefix = csi + std::to_string(k.number);
        add(prefix + '~', pcKey(k.key, k.modifiers));
        add(prefix + '$', pcKey(k.key, k.modifiers | shiftModifier));
        add(prefix + '^', pcKey(k.key, k.modifiers | ctrlModifier));
        add(prefix + '@', pcKey(k.key, k.modifiers | ctrlModifier | shiftModifier));
        for (unsigned m = 1; m <= allModifiers; ++m)
            add(prefix + ';' + modifierParameter(m) + '~', pcKey(k.key, k.modifiers | m));
    }
    for (std::size_t i = 0; i < rxvtArrows.size(); ++i) {
        const char final = static_cast<char>('a' + i);
        add(csi + final, pcKey(rxvtArrows[i], shiftModifier));
        add(ss3 + final, pcKey(rxvtArrows[i], ctrlModifier));
    }
    // st outside keypad transmit mode sends the editing functions that Insert and Delete
    // stand for, and the like for some keys with Shift or Ctrl.
    add(csi + "4h", pcKey(NamedKey::insert, 0));
    add(csi + "4l", pcKey(NamedKey::insert, shiftModifier));
    add(csi + 'L', pcKey(NamedKey::insert, ctrlModifier));
    add(csi + 'P', pcKey(NamedKey::del, 0));
    add(csi + "2K", pcKey(NamedKey::del, shiftModifier));
    add(csi + 'M', pcKey(NamedKey::del, ctrlModifier));
    add(csi + "2J", pcKey(NamedKey::home, shiftModifier));
    add(csi + 'K', pcKey(NamedKey::end, shiftModifier));
    add(csi + 'J', pcKey(NamedKey::end, ctrlModifier));
    for (int n = 1; n <= 5; ++n) add(csi + '[' + static_cast<char>('A' + n - 1), pcKey(functionKey(n), 0));
    add(csi + 'Z', extendedKey(15));
    for (std::size_t i = 0; i < keypadFinals.size(); ++i)
        add(ss3 + keypadFinals[i], std::string(1, keypadCharacters[i]));
    return list;
}

}  // namespace

NamedKey functionKey(int number) { return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + number - 1); }

std::string pcKey(NamedKey key, unsigned modifiers) {
    const ScanCodes& codes = namedKeyCodes[static_cast<std::size_t>(key)];
    if (modifiers & altModifier) return extendedKey(codes.alt);
    if (modifiers & ctrlModifier) return extendedKey(codes.ctrl);
    if (modifiers & shiftModifier) return extendedKey(codes.shift);
    return extendedKey(codes.plain);
}

KeyDecoder::KeyDecoder(bool utf8Input) : utf8Input(utf8Input) {
    for (KeySequence& sequence : builtInSequences())
        sequences.insert_or_assign(std::move(sequence.bytes), std::move(sequence.key));
    rebuildTable();
}

void KeyDecoder::addSequences(const std::vector<KeySequence>& added) {
    for (const KeySequence& sequence : added) {
        if (sequence.bytes.size() >= 2 && sequence.bytes[0] == escape && !sequence.key.empty())
            sequences.insert_or_assign(sequence.bytes, sequence.key);
    }
    rebuildTable();
}

void KeyDecoder::rebuildTable() {
    table = sequences;
    // Esc in front of a sequence is how terminals send it with Alt held.
    for (const auto& [bytes, key] : sequences) {
        if (const auto alt = altVariant(key)) table.emplace(escape + bytes, *alt);
    }
    longestSequence = 0;
    for (const auto& entry : table) longestSequence = std::max(longestSequence, entry.first.size());
}

void KeyDecoder::feed(std::string_view bytes, std::vector<std::string>& keys) {
    pending.append(bytes);
    decodePending(keys, false);
}

void KeyDecoder::timeOut(std::vector<std::string>& keys) { decodePending(keys, true); }

bool KeyDecoder::hasPending() const { return !pending.empty() && !answerHasBegun(pending); }

bool KeyDecoder::hasAnswerPending() const { return answerHasBegun(pending); }

void KeyDecoder::answerTimeOut(std::vector<std::string>& keys) {
    if (!hasAnswerPending()) return;
    keys.emplace_back(1, escape);
    pending.erase(0, 1);
    decodePending(keys, false);
}

std::vector<std::string> KeyDecoder::takeAnswers() { return std::exchange(answers, {}); }

void KeyDecoder::decodePending(std::vector<std::string>& keys, bool timedOut) {
    std::size_t done = 0;
    while (done < pending.size()) {
        const std::string_view rest = std::string_view(pending).substr(done);
        std::size_t taken = decodeNext(rest, keys);
        if (taken == 0) {
            if (!timedOut) break;
            taken = decideTimedOut(rest, keys);
            if (taken == 0) break;
        }
        done += taken;
    }
    pending.erase(0, done);
}

std::size_t KeyDecoder::decodeNext(std::string_view bytes, std::vector<std::string>& keys) {
    if (bytes[0] == escape) return decodeEscape(bytes, keys);
    if (utf8Input && static_cast<std::uint8_t>(bytes[0]) >= 0x80) return decodeUtf8(bytes, keys);
    keys.push_back(ordinaryKey(bytes[0]));
    return 1;
}

std::size_t KeyDecoder::decodeEscape(std::string_view bytes, std::vector<std::string>& keys) {
    if (bytes.size() == 1) return 0;
    if (bytes[1] == ']' || bytes[1] == 'P') {
        const std::size_t introducer = answerIntroducer(bytes);
        if (introducer == introducerMayFollow) return 0;
        if (introducer != 0) {
            const AnswerScan scan = scanAnswer(bytes, introducer);
            if (scan.complete) answers.emplace_back(bytes.substr(0, scan.taken));
            if (scan.taken == 0 && bytes.size() >= longestAnswer) {
                keys.emplace_back(1, escape);
                return 1;
            }
            return scan.taken;
        }
    }
    if (const std::size_t taken = takeCursorReport(bytes)) return taken;
    if (mayGrowIntoSequence(bytes)) return 0;
    if (const std::size_t taken = takeLongestSequence(bytes, keys)) return taken;
    const char next = bytes[1];
    if (next == '[' || next == 'O') return skipControlSequence(bytes, keys);
    // Esc Esc that starts nothing known: the first is Esc, the second begins the next key.
    if (next != escape && !isPrintable(next)) {
        if (const auto alt = altVariant(ordinaryKey(next))) {
            keys.push_back(*alt);
            return 2;
        }
    }
    keys.emplace_back(1, escape);
    return 1;
}

std::size_t KeyDecoder::takeCursorReport(std::string_view bytes) {
    if (!cursorReportExpected || bytes[1] != '[') return 0;
    std::size_t i = 2;
    for (int number = 0; number < 2; ++number) {
        const std::size_t digits = i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i == digits || i == bytes.size() || bytes[i] != (number == 0 ? ';' : 'R')) return 0;
        ++i;
    }
    cursorReportExpected = false;
    answers.emplace_back(bytes.substr(0, i));
    return i;
}

std::size_t KeyDecoder::skipControlSequence(std::string_view bytes, std::vector<std::string>& keys) {
    const bool isCsi = bytes[1] == '[';
    std::size_t end = 2;
    if (isCsi && end < bytes.size() && bytes[end] == '[') ++end;  // the Linux console's Esc [ [ letter
    while (end < bytes.size() && isParameterByte(bytes[end])) ++end;
    if (isCsi) {
        while (end < bytes.size() && isIntermediateByte(bytes[end])) ++end;
    }
    if (end == bytes.size()) return end >= longestControlSequence ? end : 0;
    // A complete sequence that is no known key goes whole, so that none of it is typed; one
    // of the CSI form may be the terminal's answer to a query.
    if (isFinalByte(bytes[end])) {
        if (isCsi) answers.emplace_back(bytes.substr(0, end + 1));
        return end + 1;
    }
    // Broken off by a byte that cannot belong to it: right after Esc [ or Esc O that is
    // Esc and the character, later the unfinished sequence is dropped.
    if (end == 2) {
        keys.emplace_back(1, escape);
        return 1;
    }
    return end;
}

std::size_t KeyDecoder::decodeUtf8(std::string_view bytes, std::vector<std::string>& keys) const {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The range of the second byte rules out overlong forms, surrogates and values
    // beyond U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        keys.push_back(unwritableCharacterKey);
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return 0;
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < low || byte > high) {
            // The malformed start is refused, the byte stays.
            keys.push_back(unwritableCharacterKey);
            return i;
        }
        codePoint = (codePoint << 6) | (byte & 0x3f);
        low = 0x80;
        high = 0xbf;
    }
    // A glyph of a control code (♪ is 13) is refused rather than taken for the key of that code.
    if (const auto code = cp437Code(codePoint); code && *code >= 32 && *code != 127) {
        keys.emplace_back(1, static_cast<char>(*code));
    } else {
        keys.push_back(unwritableCharacterKey);
    }
    return length;
}

std::size_t KeyDecoder::decideTimedOut(std::string_view bytes, std::vector<std::string>& keys) const {
    if (const std::size_t taken = takeLongestSequence(bytes, keys)) return taken;
    if (bytes.size() == 1 && bytes[0] == escape) {
        keys.emplace_back(1, escape);
        return 1;
    }
    // Esc and one byte that could have begun a sequence: Esc and then [ or O, or Alt+Esc.
    if (bytes.size() == 2 && bytes[0] == escape && isPrintable(bytes[1])) {
        keys.emplace_back(1, escape);
        return 1;
    }
    if (bytes.size() == 2 && bytes[0] == escape) {
        if (const auto alt = altVariant(ordinaryKey(bytes[1]))) keys.push_back(*alt);
        return 2;
    }
    // An answer that has begun waits for the rest of it; Esc and a few characters that only
    // looked like the start of one are what they were typed as.
    if (bytes[0] == escape && (bytes[1] == ']' || bytes[1] == 'P')) {
        if (answerHasBegun(bytes)) return 0;
        keys.emplace_back(1, escape);
        return 1;
    }
    // A character whose last bytes never came.
    if (utf8Input && static_cast<std::uint8_t>(bytes[0]) >= 0x80) keys.push_back(unwritableCharacterKey);
    return bytes.size();
}

std::size_t KeyDecoder::takeLongestSequence(std::string_view bytes, std::vector<std::string>& keys) const {
    for (std::size_t length = std::min(bytes.size(), longestSequence); length >= 2; --length) {
        const auto found = table.find(bytes.substr(0, length));
        if (found != table.end()) {
            keys.push_back(found->second);
            return length;
        }
    }
    return 0;
}

bool KeyDecoder::mayGrowIntoSequence(std::string_view bytes) const {
    if (bytes.size() >= longestSequence) return false;
    const auto next = table.upper_bound(bytes);
    return next != table.end() && next->first.starts_with(bytes);
}

}  // namespace kwikup
