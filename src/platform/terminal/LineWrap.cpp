/*
 * Fills lines greedily, word by word, counting bytes; a text of blanks alone gives no lines.
 */
#include "platform/terminal/LineWrap.h"

#include <algorithm>

namespace kwikup {

std::vector<std::string> wrapAtBlanks(std::string_view text, int width) {
    // A width below 1 counts as 1, without which the cutting loop would never end.
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t wordStart = text.find_first_not_of(' ', at);
        if (wordStart == std::string_view::npos) break;
        std::size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = text.size();
        std::string_view word = text.substr(wordStart, wordEnd - wordStart);
        at = wordEnd;
        if (!line.empty() && line.size() + 1 + word.size() <= limit) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // At width 5, "ab cdefghij k" gives "ab", "cdefg" and "hij k": the rest of a cut word
        // starts a line that takes further words.
        while (word.size() > limit) {
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        line = word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace kwikup
