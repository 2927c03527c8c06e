#include "fetch/MailboxReading.h"

#include "platform/LetterCase.h"

#include <algorithm>
#include <charconv>

namespace kwikup {

namespace {

// The position after the line that starts at `at`: past its LF, or the end of the text.
std::size_t endOfLine(std::string_view text, std::size_t at) {
    const std::size_t lineFeed = text.find('\n', at);
    return lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
}

// The first line at or after `from` that starts with `start`.
std::size_t findLineStarting(std::string_view text, std::string_view start, std::size_t from = 0) {
    for (std::size_t at = from; at < text.size(); at = endOfLine(text, at)) {
        if (text.substr(at).starts_with(start)) return at;
    }
    return std::string_view::npos;
}

bool isBlankLine(std::string_view line) { return line == "\r\n" || line == "\n" || line == "\r\r\n"; }

std::optional<std::uint64_t> decimal(std::string_view word) {
    if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

// Splits off the next word of `rest`, blanks before it skipped.
std::string_view nextWord(std::string_view& rest) {
    const std::size_t start = std::min(rest.find_first_not_of(' '), rest.size());
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

std::optional<ListedMessage> parseListRow(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::string_view rest = line;
    ListedMessage row;
    const std::optional<std::uint64_t> number = decimal(nextWord(rest));
    row.status = std::string(nextWord(rest));
    const std::optional<std::uint64_t> size = decimal(nextWord(rest));
    row.to = std::string(nextWord(rest));
    std::string_view from = nextWord(rest);
    if (from.starts_with('@')) {
        row.route = std::string(from.substr(1));
        from = nextWord(rest);
    }
    row.from = std::string(from);
    const std::string_view day = nextWord(rest);
    const std::string_view time = nextWord(rest);
    if (!number || !size || row.status.empty() || row.to.empty() || row.from.empty() || day.empty() || time.empty())
        return std::nullopt;
    row.number = *number;
    row.size = *size;
    row.date = std::string(day) + " " + std::string(time);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    row.subject = std::string(rest);
    return row;
}

}  // namespace

std::optional<ReadMessage> splitReadMessage(std::string_view answer, const ReadingMarks& marks) {
    const std::size_t subject = findLineStarting(answer, marks.subjectLine);
    if (subject == std::string_view::npos) return std::nullopt;
    std::size_t textStart = endOfLine(answer, subject);
    if (answer.substr(textStart).starts_with(marks.readBeforeLine)) textStart = endOfLine(answer, textStart);
    if (isBlankLine(answer.substr(textStart, endOfLine(answer, textStart) - textStart)))
        textStart = endOfLine(answer, textStart);
    // The mailbox's end line is its last; one inside the text is the sender's.
    std::size_t trailer = std::string_view::npos;
    for (std::size_t at = findLineStarting(answer, marks.endLine, textStart); at != std::string_view::npos;
         at = findLineStarting(answer, marks.endLine, endOfLine(answer, at))) {
        trailer = at;
    }
    if (trailer == std::string_view::npos) return std::nullopt;
    ReadMessage message;
    message.header = std::string(answer.substr(0, textStart));
    message.text = std::string(answer.substr(textStart, trailer - textStart));
    std::string_view line = answer.substr(trailer, endOfLine(answer, trailer) - trailer);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    message.trailer = std::string(line);
    return message;
}

std::vector<ListedMessage> parseMessageList(std::string_view answer) {
    std::vector<ListedMessage> rows;
    for (std::size_t at = 0; at < answer.size();) {
        const std::size_t next = endOfLine(answer, at);
        if (std::optional<ListedMessage> row = parseListRow(answer.substr(at, next - at))) rows.push_back(*row);
        at = next;
    }
    return rows;
}

bool isOwnCall(std::string_view listed, std::string_view own) {
    auto bare = [](std::string_view call) { return call.substr(0, call.find('-')); };
    return !own.empty() && sameWithoutCase(bare(listed), bare(own));
}

std::vector<ListedMessage> messagesToFetch(const std::vector<ListedMessage>& list, std::string_view call) {
    std::vector<ListedMessage> chosen;
    for (const ListedMessage& row : list) {
        if (row.isPrivate() && row.isUnread() && isOwnCall(row.to, call)) chosen.push_back(row);
    }
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    chosen.erase(std::unique(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.number == b.number; }),
                 chosen.end());
    return chosen;
}

}  // namespace kwikup
