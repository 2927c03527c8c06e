#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// The bytes a terminal sends for a key, and the PC key they stand for: one character, or
// the code 0 and a scan code.
struct KeySequence {
    std::string bytes;
    std::string key;
};

// The keys that the PC keyboard has in a plain, a Shift, a Ctrl and an Alt form.
enum class NamedKey {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, pageUp, left, right, end, down, pageDown, insert, del,
};

// Modifier bits, numbered as in the xterm key parameter (1 + the bits).
inline constexpr unsigned shiftModifier = 1;
inline constexpr unsigned altModifier = 2;
inline constexpr unsigned ctrlModifier = 4;

// F1 to F12 by number.
NamedKey functionKey(int number);

// The PC key of a named key under modifiers. As on the PC, Alt wins over Ctrl and Ctrl
// over Shift; Shift leaves the cursor and editing keys as they are.
std::string pcKey(NamedKey key, unsigned modifiers);

// The key of a character that code page 437 lacks or that has a control code's glyph (♪),
// and of bytes that are no UTF-8: no PC key gives it, and the line editor refuses it with
// a bell, so that nothing typed is lost unseen.
inline const std::string unwritableCharacterKey("\0\xff", 2);

// Turns the bytes from a terminal in raw mode into PC keys. The caller owns the clock: when
// a prefix is pending and no byte has come for its Esc time-out, it calls timeOut.
class KeyDecoder {
public:
    // Without UTF-8 input every byte of 128 and up is the key of that code.
    explicit KeyDecoder(bool utf8Input);

    // Sequences beyond the built-in xterm, VT220, rxvt and Linux console ones, e.g. from
    // terminfo; they replace built-in ones with the same bytes. Only sequences that begin
    // with Esc and go on are taken: single bytes keep their own meaning.
    void addSequences(const std::vector<KeySequence>& sequences);

    // Appends the keys decoded so far, in order.
    void feed(std::string_view bytes, std::vector<std::string>& keys);

    // A lone Esc, an incomplete sequence or an incomplete UTF-8 character is waiting for
    // its time-out. A terminal's answer that has begun to arrive waits for its end instead.
    bool hasPending() const;

    // No further byte came in time: a lone Esc is Esc, Esc [ and Esc O are Esc and then
    // [ or O, Esc Esc is Alt+Esc, and any other incomplete prefix is dropped. An answer
    // that has begun stays: it has a time-out of its own.
    void timeOut(std::vector<std::string>& keys);

    // A terminal's answer has begun and not ended. Its bytes come close together; when no
    // byte has come for much longer than that, the caller gives answerTimeOut.
    bool hasAnswerPending() const;
    // What began like an answer and stopped is what it was typed as: Esc and the characters
    // behind it are keys, and so are the bytes that come next. An answer that runs past a
    // few hundred bytes without its end is taken the same way at once.
    void answerTimeOut(std::vector<std::string>& keys);

    // The terminal's answers to queries, whenever they arrive, are never keys: an OSC
    // string (Esc ] number ; ...), a status report string (Esc P number $ r ..., Esc P
    // number + r ...) and a control sequence that is no key (device attributes, Esc [ ? 1 ;
    // 2 c). Each is kept whole, from its Esc on, until taken.
    std::vector<std::string> takeAnswers();
    // A cursor position report (Esc [ row ; column R) has been asked for: the next one is
    // an answer even where it has the bytes of a key (Esc [ 1 ; 5 R is Ctrl+F3).
    void expectCursorReport() { cursorReportExpected = true; }

private:
    void decodePending(std::vector<std::string>& keys, bool timedOut);
    // Each gives the number of bytes taken from the front; the first four give 0 when the
    // bytes may still grow into something.
    std::size_t decodeNext(std::string_view bytes, std::vector<std::string>& keys);
    std::size_t decodeEscape(std::string_view bytes, std::vector<std::string>& keys);
    std::size_t skipControlSequence(std::string_view bytes, std::vector<std::string>& keys);
    std::size_t decodeUtf8(std::string_view bytes, std::vector<std::string>& keys) const;
    std::size_t decideTimedOut(std::string_view bytes, std::vector<std::string>& keys) const;
    std::size_t takeLongestSequence(std::string_view bytes, std::vector<std::string>& keys) const;
    bool mayGrowIntoSequence(std::string_view bytes) const;
    std::size_t takeCursorReport(std::string_view bytes);
    void rebuildTable();

    bool utf8Input;
    // The sequences as given, and with the Alt form (Esc in front) of each added.
    std::map<std::string, std::string, std::less<>> sequences;
    std::map<std::string, std::string, std::less<>> table;
    std::size_t longestSequence = 0;
    std::string pending;
    std::vector<std::string> answers;
    bool cursorReportExpected = false;
};

}  // namespace kwikup
