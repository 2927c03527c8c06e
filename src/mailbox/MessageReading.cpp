/*
 * Picks message texts and list rows out of the lines a mailbox answered with, using the patterns
 * of the given MailboxKind to find the landmarks. Both readers walk the answer by index or line
 * and share only the small helpers for blank lines and words. The results own their strings, so
 * they outlive the answer.
 */
#include "mailbox/MessageReading.h"

#include <charconv>
#include <string_view>

namespace kwikup {

namespace {

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Splits at spaces only, so a trailing carriage return stays with the last word. `ends` gets, for
// each word, the offset just past it in `line`; the words are views into `line`.
std::vector<std::string_view> wordsOf(std::string_view line, std::vector<std::size_t>& ends) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(start, end - start));
        ends.push_back(end);
        at = end;
    }
    return words;
}

}  // namespace

std::optional<std::vector<std::string>> readMessageText(const MailboxKind& kind, const std::vector<std::string>& answer) {
    std::size_t at = 0;
    while (at < answer.size() && !matchesPattern(answer[at], kind.readHeaderLastField)) ++at;
    if (at == answer.size()) return std::nullopt;
    ++at;
    if (at < answer.size() && isBlank(answer[at])) ++at;
    if (at < answer.size() && matchesPattern(answer[at], kind.readCounterLine)) {
        ++at;
        if (at < answer.size() && isBlank(answer[at])) ++at;
    }
    // Searched from the back, so a line within the text that looks like the end line stays text.
    // Whatever follows the last match is dropped; with no match the answer counts as no message.
    std::size_t end = answer.size();
    while (end > at && !matchesPattern(answer[end - 1], kind.readEndLine)) --end;
    if (end == at) return std::nullopt;
    --end;
    if (end > at && isBlank(answer[end - 1])) --end;
    return std::vector<std::string>(answer.begin() + static_cast<std::ptrdiff_t>(at),
                                    answer.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<ListedMessage> readMessageList(const MailboxKind& kind, const std::vector<std::string>& answer) {
    std::vector<ListedMessage> rows;
    bool inList = false;
    for (const std::string& line : answer) {
        if (matchesPattern(line, kind.listHeader)) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        std::vector<std::size_t> ends;
        const std::vector<std::string_view> words = wordsOf(line, ends);
        // Number, status, size, to, (route), from, date/time, subject.
        std::size_t date = 4;
        while (date < words.size() && !matchesPattern(words[date], "%/%")) ++date;
        // The sender stands just before the date, so the date can be word 5 at the earliest; with
        // a route it is word 6 and the sender word 5.
        if (words.size() < 6 || date >= words.size() || date < 5) continue;
        ListedMessage row;
        const auto [end, error] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), row.number);
        // The whole first word must be a number: "12" makes a row, "12a" does not.
        if (error != std::errc() || end != words[0].data() + words[0].size()) continue;
        row.status = words[1];
        std::from_chars(words[2].data(), words[2].data() + words[2].size(), row.size);
        row.to = words[3];
        row.from = words[date - 1];
        // Cut from the line rather than joined from words, so that runs of blanks within the
        // subject survive.
        std::string_view subject = std::string_view(line).substr(ends[date]);
        if (!subject.empty() && subject.front() == ' ') subject.remove_prefix(1);
        while (!subject.empty() && (subject.back() == ' ' || subject.back() == '\r')) subject.remove_suffix(1);
        row.subject = subject;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kwikup
