/*
 * Picks out of a mailbox's list the unread private messages for one station and joins a message's
 * lines into the text of its file.
 */
#include "fetch/MailboxReading.h"

#include "mailbox/MailboxSettings.h"

#include <algorithm>

namespace kwikup {

bool isOwnCall(std::string_view listed, std::string_view own) {
    // An empty own call matches nothing, whatever the list holds.
    return !own.empty() && bareCallSign(listed) == bareCallSign(own);
}

std::vector<ListedMessage> messagesToFetch(const std::vector<ListedMessage>& list, std::string_view call) {
    std::vector<ListedMessage> chosen;
    for (const ListedMessage& row : list) {
        if (row.isPrivate() && row.isUnread() && isOwnCall(row.to, call)) chosen.push_back(row);
    }
    // Sorted first because std::unique drops only neighbours: 9, 7, 9 becomes 7, 9.
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    chosen.erase(std::unique(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.number == b.number; }),
                 chosen.end());
    return chosen;
}

std::string messageFileText(const std::vector<std::string>& lines) {
    std::string text;
    // The last line is ended too; no lines give an empty text.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace kwikup
