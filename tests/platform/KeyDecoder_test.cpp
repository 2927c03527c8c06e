#include "platform/KeyDecoder.h"

#include "platform/Cp437.h"
#include "platform/TerminfoKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kwikup {
namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;

std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct Case {
    std::string bytes;
    Keys keys;
};

// Decodes the bytes in one feed and again one byte at a time; both must give the keys
// with nothing left pending.
void expectDecodes(const std::vector<Case>& cases, bool utf8Input,
                   const std::vector<KeySequence>& added = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        KeyDecoder whole(utf8Input);
        whole.addSequences(added);
        Keys keys;
        whole.feed(c.bytes, keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(whole.hasPending());

        KeyDecoder byByte(utf8Input);
        byByte.addSequences(added);
        keys.clear();
        for (char byte : c.bytes) byByte.feed(std::string_view(&byte, 1), keys);
        EXPECT_EQ(keys, c.keys) << "fed byte by byte";
        EXPECT_FALSE(byByte.hasPending());
    }
}

TEST(KeyDecoder, OrdinaryBytesAreKeysOfTheirCode) {
    const std::vector<Case> cases = {
        {"a", {"a"}},
        {"\x03\x13\x11\x16\x0f\x1a", {"\x03", "\x13", "\x11", "\x16", "\x0f", "\x1a"}},
        {"\r\t\n", {"\r", "\t", "\n"}},
        {"\x7f\b", {"\b", "\b"}},
        {"\0"s, {ext(3)}},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, XtermKeysInBothCursorModesAndWithModifiers) {
    const std::vector<Case> cases = {
        {"\x1b[A\x1bOA", {ext(72), ext(72)}},
        {"\x1b[B\x1bOC\x1b[D\x1b[H\x1bOF", {ext(80), ext(77), ext(75), ext(71), ext(79)}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {ext(59), ext(62), ext(63), ext(68), ext(133), ext(134)}},
        {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[6;5~", {ext(115), ext(116), ext(119), ext(117), ext(118)}},
        {"\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~", {ext(132), ext(141), ext(145), ext(146), ext(147)}},
        {"\x1b[1;3H\x1b[1;3A\x1b[5;3~\x1b[1;3D\x1b[1;3C", {ext(151), ext(152), ext(153), ext(155), ext(157)}},
        {"\x1b[1;3F\x1b[1;3B\x1b[6;3~\x1b[2;3~\x1b[3;3~", {ext(159), ext(160), ext(161), ext(162), ext(163)}},
        {"\x1b[1;2A\x1b[2;2~", {ext(72), ext(82)}},
        {"\x1b[1;7D\x1b[1;6P\x1b[1;4Q", {ext(155), ext(94), ext(105)}},
        {"\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[21;2~\x1b[20;5~\x1b[15;3~",
         {ext(84), ext(95), ext(106), ext(93), ext(102), ext(108)}},
        {"\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
         {ext(135), ext(136), ext(137), ext(138), ext(139), ext(140)}},
        {"\x1b[Z", {ext(15)}},
        {"\x1b[Aab\x1bOB", {ext(72), "a", "b", ext(80)}},
        {"\x1bOM\x1bOp\x1bOy", {"\r", "0", "9"}},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, Vt220RxvtAndLinuxConsoleKeys) {
    const std::vector<Case> cases = {
        {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", {ext(71), ext(82), ext(83), ext(79), ext(73), ext(81)}},
        {"\x1b[11~\x1b[17~", {ext(59), ext(64)}},
        {"\x1b[7~\x1b[8~\x1b[7^\x1b[8^\x1b[6^\x1b[5^", {ext(71), ext(79), ext(119), ext(117), ext(118), ext(132)}},
        {"\x1b[2$\x1b[3$\x1b[a\x1b[d", {ext(82), ext(83), ext(72), ext(75)}},
        {"\x1bOd\x1bOc\x1bOa\x1bOb", {ext(115), ext(116), ext(141), ext(145)}},
        {"\x1b[25~\x1b[34~\x1b[23$\x1b[11^\x1b[24^\x1b[25^", {ext(86), ext(93), ext(135), ext(94), ext(138), ext(96)}},
        {"\x1b[[A\x1b[[E", {ext(59), ext(63)}},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, StAndOtherEmulatorsOutsideKeypadTransmitMode) {
    const std::vector<Case> cases = {
        // st: Insert, Delete, and with Shift or Ctrl the editing functions they stand for.
        {"\x1b[4h\x1b[P\x1b[4l\x1b[2K", {ext(82), ext(83), ext(82), ext(83)}},
        {"\x1b[L\x1b[M\x1b[2J\x1b[K\x1b[J", {ext(146), ext(147), ext(71), ext(79), ext(117)}},
        {"\x1b\x1b[P\x1b\x1b[4h", {ext(163), ext(162)}},
        {"\x1b[H\x1b[4~\x1b[1;5H\x1b[3;5~", {ext(71), ext(79), ext(119), ext(147)}},
    };
    expectDecodes(cases, true);
}

// What the emulators in Debian send for F1 to F12, Home, Up, PgUp, Left, Right, End, Down,
// PgDn, Ins, Del and Shift+Tab: as their terminfo entries give them (keypad transmit mode),
// and as they send them outside that mode, which kwikup leaves them in. Known without
// terminfo, as $TERM often names another terminal.
TEST(KeyDecoder, ThePcKeysOfTheEmulatorsInDebian) {
    const Keys pcKeys = {ext(59), ext(60), ext(61), ext(62),  ext(63),  ext(64), ext(65), ext(66),
                         ext(67), ext(68), ext(133), ext(134), ext(71), ext(72), ext(73), ext(75),
                         ext(77), ext(79), ext(80), ext(81),  ext(82),  ext(83), ext(15)};
    const std::string functionKeys = "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~";
    const std::string vt220F1ToF4 = "\x1b[11~\x1b[12~\x1b[13~\x1b[14~";
    const std::string ss3F1ToF4 = "\x1bOP\x1bOQ\x1bOR\x1bOS";
    const std::vector<Case> cases = {
        // xterm, VTE (GNOME Terminal, xfce4-terminal, Terminator), Konsole, alacritty, kitty, mlterm.
        {ss3F1ToF4 + functionKeys + "\x1bOH\x1bOA\x1b[5~\x1bOD\x1bOC\x1bOF\x1bOB\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        {ss3F1ToF4 + functionKeys + "\x1b[H\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[F\x1b[B\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        // rxvt-unicode, Eterm, mrxvt.
        {vt220F1ToF4 + functionKeys + "\x1b[7~\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[8~\x1b[B\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        {vt220F1ToF4 + functionKeys + "\x1b[7~\x1bOA\x1b[5~\x1bOD\x1bOC\x1b[8~\x1bOB\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        // aterm.
        {ss3F1ToF4 + functionKeys + "\x1b[7~\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[8~\x1b[B\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        // st, and GNU screen and tmux whatever the terminal outside.
        {ss3F1ToF4 + functionKeys + "\x1b[1~\x1bOA\x1b[5~\x1bOD\x1bOC\x1b[4~\x1bOB\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        // st outside keypad transmit mode.
        {ss3F1ToF4 + functionKeys + "\x1b[H\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[4~\x1b[B\x1b[6~\x1b[4h\x1b[P\x1b[Z", pcKeys},
        // PuTTY.
        {vt220F1ToF4 + functionKeys + "\x1b[1~\x1bOA\x1b[5~\x1bOD\x1bOC\x1b[4~\x1bOB\x1b[6~\x1b[2~\x1b[3~\x1b[Z", pcKeys},
        // The Linux console, whose Shift+Tab (Esc Tab) comes from its terminfo entry.
        {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"
         "\x1b[1~\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[4~\x1b[B\x1b[6~\x1b[2~\x1b[3~",
         Keys(pcKeys.begin(), pcKeys.end() - 1)},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, EscBeforeAKeyIsAltButBeforeAPrintableCharacterItIsEsc) {
    const std::vector<Case> cases = {
        {"\x1b\x1b[A\x1b\x1bOP\x1b\x1b[7~\x1b\x1b[6^", {ext(152), ext(104), ext(151), ext(161)}},
        {"\x1b\x1bOM", {ext(28)}},
        {"\x1b\x7f\x1b\b\x1b\r", {ext(14), ext(14), ext(28)}},
        // A letter typed soon after Esc, as tmux and screen pass them on: Esc, then the letter.
        {"\x1bq\x1bP\x1b" "a\x1b" "1\x1b]\x1b\\\x1b ", {"\x1b", "q", "\x1b", "P", "\x1b", "a", "\x1b", "1",
                                                    "\x1b", "]", "\x1b", "\\", "\x1b", " "}},
        {"\x1b\x1bx", {"\x1b", "\x1b", "x"}},
        // Alt+] and a semicolon begin no answer, which has a number before its semicolon.
        {"\x1b];ab\r", {"\x1b", "]", ";", "a", "b", "\r"}},
        // No Alt form on the PC: Esc, then the key.
        {"\x1b\t\x1b\x03", {"\x1b", "\t", "\x1b", "\x03"}},
        {"\x1b\x1b[Z", {"\x1b", ext(15)}},
        // Esc [ and Esc O broken off by a byte that cannot go on.
        {"\x1b[\x03\x1bO\r", {"\x1b", "[", "\x03", "\x1b", "O", "\r"}},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    const std::vector<Case> cases = {
        {"\x1b[99~x", {"x"}},
        {"\x1b[1;5Xy", {"y"}},
        {"\x1bOzq", {"q"}},
        {"\x1b[?1;2c", {}},
        {"\x1b[[Zk", {"k"}},
        {"\x1b[12\r", {"\r"}},
    };
    expectDecodes(cases, true);
}

// The terminal's answers to the queries at the start, whenever they come, are no keys.
TEST(KeyDecoder, AnswersToQueriesAreTakenWholeAndAreNoKeys) {
    const std::vector<Case> cases = {
        {"a\x1b]12;rgb:ffff/ffff/ffff\x07" "b", {"a", "b"}},
        {"\x1b]12;rgb:00/00/00\x1b\\\x1bP1$r2 q\x1b\\\x1bP0$r\x1b\\\x1b[?64;1;2c\r", {"\r"}},
        {"\x1b[>41;379;0c\x1bP1+r436f=1b\x1b\\x", {"x"}},
        // Broken off by a control character, which is a key again; Esc and a key likewise.
        {"\x1b]12;rgb:ff\r\x1bP1$r2\x1b[A", {"\r", ext(72)}},
    };
    expectDecodes(cases, true);

    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b]12;rgb:ffff/ff", keys);
    // However slowly the rest of an answer comes, the Esc time-out does not end it.
    EXPECT_FALSE(decoder.hasPending());
    decoder.timeOut(keys);
    decoder.feed("ff/ffff\x07" "x\x1bP1$r", keys);
    decoder.timeOut(keys);
    decoder.feed("4 q\x1b\\", keys);
    EXPECT_EQ(keys, Keys{"x"});
    EXPECT_EQ(decoder.takeAnswers(), (Keys{"\x1b]12;rgb:ffff/ffff/ffff\x07", "\x1bP1$r4 q\x1b\\"}));
    EXPECT_TRUE(decoder.takeAnswers().empty());

    // Esc and characters typed quickly that only begin like an answer stay what they are.
    decoder.feed("\x1b]12", keys);
    EXPECT_TRUE(decoder.hasPending());
    decoder.timeOut(keys);
    EXPECT_EQ(keys, (Keys{"x", "\x1b", "]", "1", "2"}));
    // An answer that never ends is not kept waiting for ever: Enter ends it.
    keys.clear();
    decoder.feed("\x1b]12;" + std::string(200, 'r'), keys);
    decoder.timeOut(keys);
    decoder.feed("\r", keys);
    EXPECT_EQ(keys, Keys{"\r"});
}

// What only begins like an answer, typed or pasted and never ended, is keys again once it
// has run too long or stopped for the answer's time-out; nothing behind it is swallowed.
TEST(KeyDecoder, AnAnswerThatNeverEndsIsWhatWasTyped) {
    const auto typed = [](const std::string& bytes) {
        Keys keys;
        for (char c : bytes) keys.emplace_back(1, c);
        return keys;
    };
    const std::string runaway = "\x1b]0;" + std::string(400, 'x');
    expectDecodes({{runaway, typed(runaway)}, {"\x1bP1$r" + std::string(300, 'q'), typed("\x1bP1$r" + std::string(300, 'q'))}},
                  true);

    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b]0;x", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.hasAnswerPending());
    decoder.timeOut(keys);
    EXPECT_TRUE(keys.empty());
    decoder.answerTimeOut(keys);
    EXPECT_FALSE(decoder.hasAnswerPending());
    decoder.feed("yz", keys);
    EXPECT_EQ(keys, typed("\x1b]0;xyz"));
    EXPECT_TRUE(decoder.takeAnswers().empty());
}

TEST(KeyDecoder, ACursorReportAskedForIsAnAnswerThoughItHasTheBytesOfAKey) {
    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b[1;5R", keys);
    EXPECT_EQ(keys, Keys{ext(96)});
    decoder.expectCursorReport();
    decoder.feed("a\x1b[1;5Rb\x1b[1;5R\x1b[24;80R", keys);
    EXPECT_EQ(keys, (Keys{ext(96), "a", "b", ext(96)}));
    EXPECT_EQ(decoder.takeAnswers(), (Keys{"\x1b[1;5R", "\x1b[24;80R"}));
}

TEST(KeyDecoder, Utf8CharactersBecomeCp437Codes) {
    const std::string& refused = unwritableCharacterKey;
    const std::vector<Case> cases = {
        {"\xc3\xa9\xe2\x96\x91\xc3\x9f", {"\x82", "\xb0", "\xe1"}},
        // Glyphs of control codes are not the keys of those codes (♪ would be Enter): each
        // is refused, as is every character not in the character set and every malformed
        // byte, one refused key for each, so that none goes unseen.
        {"\xe2\x98\xba\xe2\x99\xaa\xe2\x8c\x82", {refused, refused, refused}},
        {"\x1b\xc3\xa9", {"\x1b", "\x82"}},
        {"a\xe2\x82\xac\xc5\xbe\xd0\x96" "b", {"a", refused, refused, refused, "b"}},
        {"\xe6\x97\xa5\xe6\x9c\xac.zip", {refused, refused, ".", "z", "i", "p"}},
        {"\xf0\x9f\x98\x80", {refused}},
        {"\xff\xc0\x80", {refused, refused, refused}},
        {"\xe0\x83\xa9", {refused, refused, refused}},  // an overlong e acute
        {"\xed\xa0\x80", {refused, refused, refused}},
        {"\xf4\x90\x80\x80", {refused, refused, refused, refused}},
        {"\xc3(\xe2\x94x", {refused, "(", refused, "x"}},
    };
    expectDecodes(cases, true);
}

TEST(KeyDecoder, TypedGlyphOfEveryCharacterCodeGivesThatCode) {
    KeyDecoder decoder(true);
    for (int code = 32; code <= 255; ++code) {
        if (code == 127) continue;
        SCOPED_TRACE(code);
        std::string bytes;
        appendUtf8(bytes, cp437Glyph(static_cast<std::uint8_t>(code)));
        Keys keys;
        decoder.feed(bytes, keys);
        EXPECT_EQ(keys, Keys{std::string(1, static_cast<char>(code))});
    }
}

TEST(KeyDecoder, WithoutUtf8EveryHighByteIsAKey) {
    const std::vector<Case> cases = {
        {"\x82\xc3\xa9", {"\x82", "\xc3", "\xa9"}},
        {"\x1b\xe9\x1b[A", {"\x1b", "\xe9", ext(72)}},
    };
    expectDecodes(cases, false);
}

TEST(KeyDecoder, LoneEscIsEscOnlyAfterTheTimeOut) {
    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.hasPending());
    decoder.timeOut(keys);
    EXPECT_EQ(keys, Keys{"\x1b"});
    EXPECT_FALSE(decoder.hasPending());
    decoder.feed("[A", keys);
    EXPECT_EQ(keys, (Keys{"\x1b", "[", "A"}));
}

TEST(KeyDecoder, EscAndTheRestOfASequenceBeforeTheTimeOutAreOneKey) {
    KeyDecoder together(true);
    Keys keys;
    together.feed("\x1b[A", keys);
    EXPECT_EQ(keys, Keys{ext(72)});
    EXPECT_FALSE(together.hasPending());

    KeyDecoder apart(true);
    keys.clear();
    apart.feed("\x1b", keys);
    apart.feed("[A", keys);
    EXPECT_EQ(keys, Keys{ext(72)});
    EXPECT_FALSE(apart.hasPending());
}

TEST(KeyDecoder, TimeOutDecidesWhatIsPending) {
    const std::vector<Case> cases = {
        {"\x1b[", {"\x1b", "["}},
        {"\x1bO", {"\x1b", "O"}},
        {"\x1b\x1b", {ext(1)}},
        {"\x1b[1;5", {}},
        {"\x1b[[", {}},
        {"\x1b\x1b[", {}},
        {"\xc3", {unwritableCharacterKey}},
        {"a\xe2\x96", {"a", unwritableCharacterKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        KeyDecoder decoder(true);
        Keys keys;
        decoder.feed(c.bytes, keys);
        EXPECT_TRUE(decoder.hasPending());
        decoder.timeOut(keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(decoder.hasPending());
        keys.clear();
        decoder.feed("x", keys);
        EXPECT_EQ(keys, Keys{"x"});
    }
}

TEST(KeyDecoder, RunawayControlSequenceIsNotKeptWaiting) {
    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b[" + std::string(200, '1'), keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoder.hasPending());
    decoder.feed("x", keys);
    EXPECT_EQ(keys, Keys{"x"});
}

TEST(KeyDecoder, AddedSequencesTakePrecedence) {
    const std::vector<KeySequence> added = {
        {"\x1b\t", ext(15)},   // the Linux console's Shift+Tab
        {"\x1b[1~", ext(79)},  // replaces Home
        {"\x1bOT", ext(63)},
        {"\b", ext(75)},       // a single byte keeps its meaning
        {"\x1b[2", ext(59)},   // a prefix of Ins
    };
    const std::vector<Case> cases = {
        {"\x1b\t\x1b[1~\x1bOT\x1b\x1bOT\b", {ext(15), ext(79), ext(63), ext(108), "\b"}},
        {"\x1b[2~\x1b[2x", {ext(82), ext(59), "x"}},
    };
    expectDecodes(cases, true, added);

    KeyDecoder decoder(true);
    decoder.addSequences(added);
    Keys keys;
    decoder.feed("\x1b[2", keys);
    EXPECT_TRUE(keys.empty());
    decoder.timeOut(keys);
    EXPECT_EQ(keys, Keys{ext(59)});
}

std::map<std::string, std::string> sequencesFrom(const std::map<std::string, std::string>& capabilities) {
    std::map<std::string, std::string> result;
    const auto lookup = [&capabilities](const std::string& name) -> std::optional<std::string> {
        const auto found = capabilities.find(name);
        if (found == capabilities.end()) return std::nullopt;
        return found->second;
    };
    for (const KeySequence& sequence : keySequencesFromCapabilities(lookup)) result[sequence.bytes] = sequence.key;
    return result;
}

TEST(TerminfoKeys, MapsXtermCapabilitiesToPcKeys) {
    const std::map<std::string, std::string> expected = {
        {"\x1bOP", ext(59)},      {"\x1b[24~", ext(134)},  {"\x1b[1;2P", ext(84)},  {"\x1b[1;5P", ext(94)},
        {"\x1b[1;6P", ext(94)},   {"\x1b[1;3P", ext(104)}, {"\x1b[1;4P", ext(104)}, {"\x1b[24;3~", ext(140)},
        {"\x1bOD", ext(75)},      {"\x1b[6~", ext(81)},    {"\x1b[3;2~", ext(83)},  {"\x1b[1;2B", ext(80)},
        {"\x1b[1;5D", ext(115)},  {"\x1b[1;3H", ext(151)}, {"\x1b[6;5~", ext(118)}, {"\x1b[Z", ext(15)},
        {"\x1bOM", "\r"},
    };
    EXPECT_EQ(sequencesFrom({
                  {"kf1", "\x1bOP"},      {"kf12", "\x1b[24~"},  {"kf13", "\x1b[1;2P"}, {"kf25", "\x1b[1;5P"},
                  {"kf37", "\x1b[1;6P"},  {"kf49", "\x1b[1;3P"}, {"kf61", "\x1b[1;4P"}, {"kf60", "\x1b[24;3~"},
                  {"kcub1", "\x1bOD"},    {"knp", "\x1b[6~"},    {"kDC", "\x1b[3;2~"},  {"kind", "\x1b[1;2B"},
                  {"kLFT5", "\x1b[1;5D"}, {"kHOM3", "\x1b[1;3H"}, {"kNXT5", "\x1b[6;5~"}, {"kcbt", "\x1b[Z"},
                  {"kent", "\x1bOM"},     {"kmous", "\x1b[<"},   {"kf5", ""},
              }),
              expected);
}

TEST(TerminfoKeys, RxvtAndLinuxConsoleCapabilities) {
    const auto sequences = sequencesFrom({
        {"kf11", "\x1b[23~"},
        {"kf13", "\x1b[25~"},  // Shift+F3, left to the decoder
        {"kf14", "\x1b[26~"},
        {"kcbt", "\x1b\t"},
        {"kcuu1", "\x1b[A"},
        {"kUP5", "\x1bOa"},
        {"kUP6", "\x1bOA"},  // Up in application mode
    });
    EXPECT_EQ(sequences, (std::map<std::string, std::string>{
                             {"\x1b[23~", ext(133)}, {"\x1b\t", ext(15)}, {"\x1b[A", ext(72)}, {"\x1bOa", ext(141)}}));

    KeyDecoder decoder(true);
    Keys keys;
    decoder.feed("\x1b[25~\x1b[26~", keys);
    EXPECT_EQ(keys, (Keys{ext(86), ext(87)}));
}

}  // namespace
}  // namespace kwikup
