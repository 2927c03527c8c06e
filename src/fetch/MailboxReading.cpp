#include "fetch/MailboxReading.h"

#include "platform/LetterCase.h"

#include <algorithm>
#include <charconv>

namespace kwikup {

namespace {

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
    // "0102/0917", or "0102 0917" in other versions.
    row.date = std::string(nextWord(rest));
    if (row.date.find('/') == std::string::npos) {
        const std::string_view time = nextWord(rest);
        if (time.empty()) return std::nullopt;
        row.date += " " + std::string(time);
    }
    if (!number || !size || row.status.empty() || row.to.empty() || row.from.empty() || row.date.empty())
        return std::nullopt;
    row.number = *number;
    row.size = *size;
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    row.subject = std::string(rest);
    return row;
}

}  // namespace

std::optional<ReadMessage> splitReadMessage(const std::vector<std::string>& answer, const MailboxKind& kind) {
    std::size_t at = 0;
    while (at < answer.size() && !matchesPattern(answer[at], kind.readHeaderLastField)) ++at;
    if (at == answer.size()) return std::nullopt;
    ReadMessage message;
    for (std::size_t line = 0; line < at; ++line) message.header += answer[line] + "\r\n";
    auto takeHeaderLine = [&] { message.header += answer[at++] + "\r\n"; };
    takeHeaderLine();
    if (at < answer.size() && matchesPattern(answer[at], kind.readCounterLine)) takeHeaderLine();
    if (at < answer.size() && answer[at].empty()) takeHeaderLine();
    // The mailbox's end line is its last; one inside the text is the sender's.
    std::size_t end = answer.size();
    for (std::size_t line = at; line < answer.size(); ++line) {
        if (matchesPattern(answer[line], kind.readEndLine)) end = line;
    }
    if (end == answer.size()) return std::nullopt;
    for (std::size_t line = at; line < end; ++line) message.text += answer[line] + "\r\n";
    // A text that does not end with a line end has the end line glued to its last line.
    const std::string& last = answer[end];
    // The end line's fixed start, as its pattern gives it after the glued text's '*'.
    std::string_view endMark = kind.readEndLine;
    if (endMark.starts_with('*')) endMark.remove_prefix(1);
    endMark = endMark.substr(0, endMark.find_first_of("*%"));
    const std::size_t mark = endMark.empty() ? std::string::npos : last.rfind(endMark);
    const std::size_t glued = mark == std::string::npos ? 0 : mark;
    message.text += last.substr(0, glued);
    message.trailer = last.substr(glued);
    return message;
}

std::vector<ListedMessage> parseMessageList(const std::vector<std::string>& answer) {
    std::vector<ListedMessage> rows;
    for (const std::string& line : answer) {
        if (std::optional<ListedMessage> row = parseListRow(line)) rows.push_back(*row);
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
