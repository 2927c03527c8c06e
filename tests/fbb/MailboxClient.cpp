/*
 * Plays a terminal user on the mailbox's telnet port. The constructor connects a loopback socket
 * and hands it to `talk`; after that each step sends bytes, waits until the gathered text ends as
 * expected, and takes that text for the caller. The waits look at the raw bytes with telnet
 * commands filtered out. login() has to come first, because command() and all that is built on it
 * take the next prompt as the end of their own answer. The free functions work on text alone and
 * need no link.
 */
#include "fbb/MailboxClient.h"

#include "fbb/FbbMailbox.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kwikup::mailbox {

namespace {

// Drops telnet commands (IAC and what follows it); the mailbox sends IAC WONT ECHO first.
std::string withoutTelnetCommands(const std::string& raw) {
    std::string text;
    // 255 twice is an escaped data byte and is kept once. Verbs 251 to 254 (WILL, WONT, DO, DONT)
    // carry an option byte, so three bytes go: 255 252 1 'A' leaves "A". Other commands are two
    // bytes long. A command cut off at the end just ends the loop.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (static_cast<unsigned char>(raw[i]) != 0xFF) {
            text += raw[i];
        } else if (i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) == 0xFF) {
            text += raw[++i];
        } else {
            const unsigned char verb = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
            i += verb >= 251 && verb <= 254 ? 2 : 1;
        }
    }
    return text;
}

std::string lastPart(const std::string& text, std::size_t characters = 2000) {
    return text.size() <= characters ? text : "..." + text.substr(text.size() - characters);
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size is compared first, since the subtraction would wrap around for a text shorter than
    // `end`.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool endsWithPrompt(const std::string& text) {
    if (!endsWith(text, ">\r\n")) return false;
    // The search starts at the '>', before the final line feed, and so finds the end of the line
    // before. In "ok\r\n(1) X>\r\n" it finds index 3, and the line checked is "(1) X>\r\n".
    const std::size_t lineStart = text.rfind('\n', text.size() - 3);
    const std::string line = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    static const std::regex prompt(R"(^\(\d+\) [^\r\n]*>\r\n$)");
    return std::regex_match(line, prompt);
}

int acknowledgements(const std::string& text) {
    int count = 0;
    std::size_t at = 0;
    while ((at = text.find("id: ", at)) != std::string::npos) {
        // `at` points to the 'i', so the letter is one before it and the preceding line feed two
        // before. At 1 the letter opens the text; at 0 there is no letter, and the test stops
        // before reading outside the text.
        const bool lineStart = at >= 1 && (at == 1 || text[at - 2] == '\n');
        if (lineStart && (text[at - 1] == 'M' || text[at - 1] == 'B')) ++count;
        at += 4;
    }
    return count;
}

std::vector<ListedMessage> parseList(const std::string& answer) {
    // 101    PNL     18 DL2XYZ        DL1ABC 0102/0919 hello title
    // 102    B$    5929 ALL    EU     DL1ABC 0102/0920 tool.zip 1/3   <KWIKUP
    static const std::regex row(R"(^(\d+) +(\S+) +(\d+) +(\S+) +(?:@?(\S+) +)?(\S+) +(\d{4}/\d{4}) ?(.*)$)");
    std::vector<ListedMessage> messages;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the CR, which the pattern's last group would not match, so every row
        // would be dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        // The heading, the prompt and other lines that are not rows are passed over silently.
        if (!std::regex_match(line, match, row)) continue;
        // Group 5, the route, is empty when the row has none: for message 101 above it first tries
        // DL1ABC, but then no sender is left before the date, so the match falls back to DL1ABC as
        // sender. Group 7, the date, is not kept.
        messages.push_back({std::stoi(match[1]), match[2], std::stoi(match[3]), match[4], match[5], match[6], match[8]});
    }
    return messages;
}

std::optional<std::string> textOfReading(const std::string& answer) {
    // The header block ends with the subject line, a blank line and, once read, a line
    // saying how often and another blank line; the end line follows the text after a blank
    // line of the mailbox's own.
    const std::size_t subject = answer.find("\r\nSubject     : ");
    // Searched from the back, so that an end line quoted inside the text does not cut it short.
    const std::size_t end = answer.rfind("\r\n         --- End of message#: ");
    if (subject == std::string::npos || end == std::string::npos || end < subject) return std::nullopt;
    // The match begins with the CR LF before the subject line; without the 2 this would find that
    // one again.
    std::size_t start = answer.find("\r\n", subject + 2);
    if (start == std::string::npos || start > end) return std::nullopt;
    start += 2;
    if (answer.compare(start, 2, "\r\n") == 0) start += 2;
    const std::string readLine = "(This message has been read";
    if (answer.compare(start, readLine.size(), readLine) == 0) {
        const std::size_t next = answer.find("\r\n", start);
        if (next == std::string::npos || next > end) return std::nullopt;
        start = next + 2;
        if (answer.compare(start, 2, "\r\n") == 0) start += 2;
    }
    // With an empty text, the skipped blank line can be the CR LF that opens the end line, which
    // puts start past end; the subtraction would then wrap around. Otherwise the text keeps its
    // own last CR LF.
    return start >= end ? std::string() : answer.substr(start, end - start);
}

MailboxClient::MailboxClient(int port, std::chrono::milliseconds connectLimit) : talk(-1, -1) {
    const auto end = std::chrono::steady_clock::now() + connectLimit;
    for (;;) {
        // Each attempt takes a new socket, because POSIX leaves the state of one whose connect
        // failed unspecified. The retries give a mailbox that is still starting time to listen.
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        // Saved at once, since close() may overwrite errno before the message is built.
        const int error = errno;
        ::close(socket);
        socket = -1;
        if (std::chrono::steady_clock::now() >= end)
            throw MailboxFailure("cannot connect to the mailbox on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(error));
        std::this_thread::sleep_for(20ms);
    }
    talk = Dialogue(socket, socket);
}

MailboxClient::~MailboxClient() {
    if (socket >= 0) ::close(socket);
}

void MailboxClient::send(const std::string& bytes) { talk.send(bytes); }

std::string MailboxClient::untilPrompt(std::chrono::milliseconds limit, const std::string& step) {
    const bool prompted = talk.waitFor([](const std::string& seen) { return endsWithPrompt(withoutTelnetCommands(seen)); },
                                       limit);
    const std::string seen = withoutTelnetCommands(talk.take());
    if (!prompted)
        throw MailboxFailure("the mailbox did not come to its prompt after " + step +
                             (talk.closed() ? " (it closed the link)" : "") + "; it sent:\n" + lastPart(seen));
    return seen;
}

std::string MailboxClient::login(const std::string& callSign, const std::string& password) {
    std::string transcript;
    if (!talk.waitForText("Callsign : ", 5s))
        throw MailboxFailure("the mailbox asked for no call sign; it sent:\n" + withoutTelnetCommands(talk.take()));
    transcript += withoutTelnetCommands(talk.take());
    send(callSign + "\r");
    // The first-login questions, a password, or the prompt; anything else ends the login.
    static const std::vector<std::pair<std::string, std::string>> questions = {
        {"Please enter your first name :", "Tester"},
        {"City (without ZIP code !)    :", "Testing"},
        {"Please enter your HomeBBS    :", ""},
        {"Please enter your ZIP code   :", "00000"},
        {"Password : ", password},
    };
    // One limit for the whole login, not for each question.
    const auto end = std::chrono::steady_clock::now() + 15s;
    for (;;) {
        std::string answer;
        bool prompt = false;
        const bool stopped = talk.waitFor(
            [&](const std::string& raw) {
                const std::string seen = withoutTelnetCommands(raw);
                if (endsWithPrompt(seen)) return prompt = true;
                for (const auto& [question, reply] : questions)
                    if (endsWith(seen, question)) {
                        answer = reply;
                        return true;
                    }
                // These texts end the wait at once instead of letting the limit run out; being
                // neither prompt nor question, they lead to the throw below.
                return seen.find("Unregistered callsign") != std::string::npos ||
                       seen.find("(Y/N) ? ") != std::string::npos || seen.find("disconnected") != std::string::npos ||
                       seen.find("Invalid callsign") != std::string::npos;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
        // Taking the text each round keeps a question already answered from being seen and
        // answered again.
        const std::string seen = withoutTelnetCommands(talk.take());
        transcript += seen;
        if (prompt) return transcript;
        const bool question = stopped && std::any_of(questions.begin(), questions.end(), [&](const auto& q) {
                                  return endsWith(seen, q.first);
                              });
        if (!question)
            throw MailboxFailure("the login of " + callSign + " did not reach the prompt; the mailbox sent:\n" +
                                 lastPart(transcript));
        // The HomeBBS question wants the mailbox's call; its own call is the plainest answer.
        send((answer.empty() && endsWith(seen, "HomeBBS    :") ? std::string("DB0TST") : answer) + "\r");
    }
}

std::string MailboxClient::command(const std::string& line, std::chrono::milliseconds limit) {
    send(line + "\r");
    std::string answer = untilPrompt(limit, "'" + line + "'");
    // untilPrompt returned, so the answer ends with ">\r\n" and has at least three characters. An
    // answer that is nothing but the prompt becomes empty.
    const std::size_t promptStart = answer.rfind('\n', answer.size() - 3);
    answer.erase(promptStart == std::string::npos ? 0 : promptStart + 1);
    return answer;
}

void MailboxClient::pagingOff() {
    // Two tries cover both starting states: from on, the first OP turns paging off; from off, the
    // first turns it on and the second off.
    for (int tries = 0; tries < 2; ++tries)
        if (command("OP").find("no paging") != std::string::npos) return;
    throw MailboxFailure("OP did not turn paging off");
}

std::vector<ListedMessage> MailboxClient::list(bool allMessages) {
    return parseList(command(allMessages ? "LL 1000" : "LM"));
}

std::string MailboxClient::read(int number) { return command("R " + std::to_string(number)); }

std::string MailboxClient::messageText(int number) {
    const std::string answer = read(number);
    std::optional<std::string> text = textOfReading(answer);
    if (!text) throw MailboxFailure("reading message " + std::to_string(number) + " gave no text:\n" + lastPart(answer));
    return *text;
}

std::string MailboxClient::kill(int number) { return command("K " + std::to_string(number)); }

void MailboxClient::logout() {
    send("B\r");
    // The condition is never true, so this waits for the mailbox to close the link, three seconds
    // at most. The result is ignored: a slow goodbye is no failure.
    talk.waitFor([](const std::string&) { return false; }, 3s);
    talk.take();
}

std::string MailboxClient::upload(const std::string& bytes, int messages, std::chrono::milliseconds limit) {
    send(bytes);
    // Both conditions are needed: a prompt may also come between two messages, and the last
    // acknowledgement may come before the prompt that the next command relies on.
    const bool done = talk.waitFor(
        [messages](const std::string& raw) {
            const std::string seen = withoutTelnetCommands(raw);
            return acknowledgements(seen) >= messages && endsWithPrompt(seen);
        },
        limit);
    const std::string seen = withoutTelnetCommands(talk.take());
    if (!done)
        throw MailboxFailure("the mailbox acknowledged " + std::to_string(acknowledgements(seen)) + " of " +
                             std::to_string(messages) + " messages" + (talk.closed() ? " and closed the link" : "") +
                             "; it sent:\n" + lastPart(seen));
    return seen;
}

}  // namespace kwikup::mailbox
