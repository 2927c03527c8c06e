/*
 * Drives the mailbox dialogue with received bytes, without a network, and checks what it wants to
 * send and which events it reports. Most of the work is done by a small player for transcript
 * files: it feeds in what the mailbox says or what the station asks for, then compares the
 * collected output and events with the lines that follow. Taking output or events from the
 * dialogue empties its queue, so what a step produced must be accounted for before the next step.
 * The remaining tests cover split reads, oversized input and pattern matching.
 */
#include "mailbox/MailboxDialogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kwikup {
namespace {

// A transcript's escapes: \r, \n, \\ and \xHH.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[at] != '\\' || at + 1 >= text.size()) {
            bytes += text[at];
            continue;
        }
        const char code = text[++at];
        if (code == 'r') bytes += '\r';
        else if (code == 'n') bytes += '\n';
        else if (code == 'x' && at + 2 < text.size()) {
            // Two hex digits make one byte, so \x41 gives "A". If fewer than two characters
            // follow, the branch below takes over and yields a plain "x".
            bytes += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else bytes += code;
    }
    return bytes;
}

// Cuts a transcript line at its bars. getline reports no empty piece after a final bar, so it is
// added by hand: "a|b|" gives "a", "b" and "". An empty text gives no pieces.
std::vector<std::string> splitAtBars(const std::string& text) {
    std::vector<std::string> pieces;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, '|')) pieces.push_back(piece);
    if (!text.empty() && text.back() == '|') pieces.emplace_back();
    return pieces;
}

// Turns an event into the one line that a transcript states for it. The names are picked by the
// numeric value of the kind, so the table must keep the order of the enumeration.
std::string described(const DialogueEvent& event) {
    static const char* const names[] = {"loggedIn", "askedForTitle", "askedForText", "stored",   "answered", "refused",
                                        "loginRefused", "question", "silent", "loggedOut", "linkLost"};
    std::string text = names[static_cast<int>(event.kind)];
    switch (event.kind) {
    case DialogueEvent::Kind::loggedIn:
    case DialogueEvent::Kind::askedForTitle:
    case DialogueEvent::Kind::askedForText:
    case DialogueEvent::Kind::loggedOut:
        return text;
    case DialogueEvent::Kind::stored:
        return text + " " + event.acknowledgement.word + " " + event.acknowledgement.id + " " +
               std::to_string(event.acknowledgement.number) + " " + std::to_string(event.acknowledgement.size);
    case DialogueEvent::Kind::answered: {
        std::string lines;
        // The address test spots the first line, which gets no bar in front. An empty first line
        // followed by "b" therefore gives "|b", and the empty line stays visible.
        for (const std::string& line : event.lines) lines += (lines.empty() && &line == &event.lines[0] ? "" : "|") + line;
        return text + " " + lines + (event.line.empty() ? "" : " (refused: " + event.line + ")");
    }
    default:
        return text + " " + event.line + (event.what.empty() ? "" : " (" + event.what + ")");
    }
}

// Plays a transcript against the dialogue: after each step, what the station sent and
// what happened must be what the transcript says next.
void playTranscript(const std::string& name, const StationLogin& login) {
    std::ifstream file(std::string(KWIKUP_TEST_DATA) + "/mailbox/transcripts/" + name);
    ASSERT_TRUE(file) << name;
    MailboxDialogue dialogue(f6fbbMailbox(), login);
    // What the dialogue has produced and the transcript has not yet claimed. Both are used as
    // queues: a matching line takes the front entry away.
    std::vector<std::string> sent;
    std::vector<std::string> happened;
    // Empties the dialogue into the two queues. Output is cut into lines at CR LF, and text
    // without that ending is not counted. Secret pieces get a mark in front, so a transcript also
    // states that a password was flagged as one.
    auto collect = [&] {
        for (const Outgoing& piece : dialogue.takeOutput()) {
            std::string bytes = piece.bytes;
            std::size_t start = 0;
            for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
                sent.push_back((piece.secret ? "(secret) " : "") + bytes.substr(start, end - start));
        }
        for (const DialogueEvent& event : dialogue.takeEvents()) happened.push_back(described(event));
    };
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Skipped lines count too, so that a failure message gives the real position in the
        // transcript.
        ++number;
        const std::string where = name + ":" + std::to_string(number);
        if (line.empty() || line[0] == '#') continue;
        // The first character tells what the line is, the second is a separator, and the rest
        // starts at the third.
        const char mark = line[0];
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        if (mark == '>' || mark == '=') {
            // ">" is checked against what was sent and "=" against what happened. The order is
            // checked within each queue, not between the two.
            std::vector<std::string>& seen = mark == '>' ? sent : happened;
            ASSERT_FALSE(seen.empty()) << where << ": nothing where the transcript has " << rest;
            EXPECT_EQ(seen.front(), rest) << where;
            seen.erase(seen.begin());
            continue;
        }
        // A new step begins, so anything unclaimed is an error. The text after << is evaluated
        // only on failure, so front() is not reached on an empty queue. Clearing keeps one
        // surprise from spoiling the steps after it.
        EXPECT_TRUE(sent.empty()) << where << ": sent " << sent.front();
        EXPECT_TRUE(happened.empty()) << where << ": " << happened.front();
        sent.clear();
        happened.clear();
        if (mark == '<') {
            dialogue.receive(unescaped(rest));
        } else if (mark == '!') {
            // "end" closes the link; any other word after "!" stands for silence.
            if (rest == "end") dialogue.linkEnded();
            else dialogue.fellSilent();
        } else if (rest.starts_with("message ")) {
            std::vector<std::string> pieces = splitAtBars(rest.substr(8));
            // Braced values are evaluated from left to right, so at() throws on a line with fewer
            // than two pieces before begin() + 2 is formed. The pieces from the third on are the
            // lines of the text.
            MessageToSend message{pieces.at(0), pieces.at(1), {pieces.begin() + 2, pieces.end()}};
            EXPECT_TRUE(dialogue.sendMessage(message)) << where;
        } else if (rest.starts_with("command ")) {
            EXPECT_TRUE(dialogue.sendCommand(rest.substr(8))) << where;
        } else if (rest == "logout") {
            // Only from the prompt; a stopped dialogue sends nothing more.
            dialogue.logOut();
        }
        collect();
    }
    // The transcript must also account for what its last step produced.
    EXPECT_TRUE(sent.empty()) << name << ": sent " << sent.front();
    EXPECT_TRUE(happened.empty()) << name << ": " << happened.front();
}

// A login with all four first-login answers filled in and, unless one is given, no password.
StationLogin hans(std::string password = {}) {
    return StationLogin{"DL1ABC", std::move(password), {"Hans", "Berlin", "DB0TST", "10115"}};
}

TEST(MailboxDialogue, PlaysTheTranscriptsOfF6fbb) {
    struct Case {
        const char* transcript;
        StationLogin login;
    };
    StationLogin noZip = hans();
    // Clears the fourth answer, so the mailbox asks for something that the station cannot supply.
    noZip.firstLoginAnswers[3].clear();
    const Case cases[] = {
        {"first-login.txt", hans()},   {"password.txt", hans("geheim")}, {"wrong-password.txt", hans("falsch")},
        {"refusals.txt", hans()},      {"questions.txt", noZip},         {"read-only.txt", hans()},
        {"silence.txt", hans()},       {"answer.txt", hans()},
    };
    for (const Case& test : cases) playTranscript(test.transcript, test.login);
}

TEST(MailboxDialogue, APasswordPromptWithoutAPasswordStopsTheLogin) {
    MailboxDialogue dialogue(f6fbbMailbox(), hans());
    dialogue.receive("Callsign : ");
    // Throws away the callsign, so the next check sees only the reaction to the password prompt.
    dialogue.takeOutput();
    dialogue.receive("Password : ");
    EXPECT_TRUE(dialogue.takeOutput().empty());
    const std::vector<DialogueEvent> events = dialogue.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    // Without a password the dialogue sends nothing, not even an empty line. It reports a
    // question, names what is lacking and stops.
    EXPECT_EQ(events[0].kind, DialogueEvent::Kind::question);
    EXPECT_EQ(events[0].what, "password file");
    EXPECT_TRUE(dialogue.stopped());
}

TEST(MailboxDialogue, PromptsSplitAcrossReadsAndJunkBytesAreTakenAsTheyCome) {
    MailboxDialogue dialogue(f6fbbMailbox(), hans());
    // The prompt arrives in three pieces and without a line end, so it has to be recognised from
    // the unfinished line. One answer and no more may result.
    for (const std::string_view piece : {"\x01\x02\xfe junk\r\nCall", "sign", " : "}) dialogue.receive(piece);
    const std::vector<Outgoing> sent = dialogue.takeOutput();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "DL1ABC\r\n");
    // A line of a megabyte is cut to the line limit and does not stand for a prompt.
    dialogue.receive(std::string(1 << 20, 'A') + "(1) DB0TST BBS (H for help) >\r\n");
    EXPECT_TRUE(dialogue.takeOutput().empty());
    EXPECT_TRUE(dialogue.takeEvents().empty());
    // The same prompt on a line of its own is accepted, so nothing of the oversized line has
    // stayed behind.
    dialogue.receive(std::string("(1) DB0TST BBS (H for help) >\r\n"));
    EXPECT_TRUE(dialogue.atPrompt());
}

TEST(MailboxDialogue, AnEndlessAnswerIsCutAtItsLimit) {
    MailboxDialogue dialogue(f6fbbMailbox(), hans());
    dialogue.receive("Callsign : ");
    dialogue.receive("(1) X >\r\n");
    ASSERT_TRUE(dialogue.sendCommand("LL 5"));
    // A line is 1002 bytes with its ending, a thousand of them make 1002000, and twenty rounds
    // bring in about 20 million bytes.
    const std::string block = std::string(1000, 'x') + "\r\n";
    std::string many;
    for (int count = 0; count < 1000; ++count) many += block;
    for (int count = 0; count < 20; ++count) dialogue.receive(many);
    dialogue.receive("(1) X >\r\n");
    const std::vector<DialogueEvent> events = dialogue.takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DialogueEvent::Kind::answered);
    EXPECT_TRUE(events.back().truncated);
    // 1001 stands for the 1000 characters and one more for each line kept. The answer is cut, but
    // the dialogue goes on listening: the prompt after the flood still ends the command.
    EXPECT_LE(events.back().lines.size() * 1001, MailboxDialogue::answerLimit);
    EXPECT_TRUE(dialogue.atPrompt());
}

TEST(MailboxDialogue, PatternsMatchWholeLinesAndHostileLinesCostLittle) {
    // "%" stands for digits and "*" for any text. The "12" satisfies the first, while the empty
    // brackets of the next check fail for want of a digit. A CR at the end does not matter, but "
    // more" after the last ">" does.
    EXPECT_TRUE(matchesPattern("(12) DB0TST BBS (H for help) >\r", "(%) * >"));
    EXPECT_FALSE(matchesPattern("() DB0TST BBS >", "(%) * >"));
    EXPECT_FALSE(matchesPattern("(1) DB0TST BBS > more", "(%) * >"));
    EXPECT_TRUE(matchesPattern("         --- End of message#: 101 from DL1ABC to DL2XYZ ---",
                               "*--- End of message#: % from * to * ---"));
    // Each of the 8000 dashes could begin the "---" after the star, so a matcher that retries
    // everything behind each of them would be slow. The line must fail in the end, as "End of
    // message#" does not occur.
    EXPECT_FALSE(matchesPattern(std::string(8000, '-') + " from  to", "*--- End of message#: % from * to * ---"));
}

}  // namespace
}  // namespace kwikup
