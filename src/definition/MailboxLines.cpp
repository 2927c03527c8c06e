/*
 * Decides whether a line may go into a message and answers with a warning, or with nothing when it
 * may. The template check starts with the mailbox check, and the check of the definition lines
 * applies the two to slots 4, 6 and 7, stopping at the first refusal.
 */
#include "definition/MailboxLines.h"

namespace kwikup {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The letters that make a %-code of the encoder's template, % itself included.
constexpr std::string_view templateCodes = "OonNpPqQ%";

}  // namespace

std::optional<std::string> mailboxCommandRefusal(std::string_view line) {
    if (line.find('\x1a') != std::string_view::npos) return "A MAILBOX ENDS THE MESSAGE AT A CTRL-Z!!";
    // Only the first three characters count: "/exit" is refused as well, while " /EX" with a
    // leading blank passes.
    if (line.size() >= 3 && line[0] == '/') {
        const std::string command{upper(line[1]), upper(line[2])};
        if (command == "EX" || command == "AB")
            return "A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!!";
    }
    return std::nullopt;
}

std::optional<std::string> templateLineRefusal(std::string_view line) {
    if (std::optional<std::string> warning = mailboxCommandRefusal(line)) return warning;
    if (line.starts_with("@@")) return "7PLUS READS A LINE BEGINNING WITH @@ AS A TEMPLATE MARKER!!";
    // Each step skips the % and the character after it. In "5% of %n" the pair "% " passes and the
    // search goes on to refuse "%n"; a single % at the very end passes.
    for (std::size_t at = line.find('%'); at != std::string_view::npos && at + 1 < line.size();
         at = line.find('%', at + 2)) {
        if (templateCodes.find(line[at + 1]) != std::string_view::npos)
            return "7PLUS FILLS IN %O %o %n %N %p %P %q %Q AND %% IN EVERY PART!!";
    }
    return std::nullopt;
}

std::optional<std::string> definitionLinesRefusal(const DefinitionLines& lines) {
    // The head's own lines (send command, title) are the template's; its empty line is not.
    if (std::optional<std::string> warning = mailboxCommandRefusal(lines.slot(4)))
        return "LINE 4 OF FORMAT.DEF: " + *warning;
    for (int slot : {6, 7}) {
        if (std::optional<std::string> warning = templateLineRefusal(lines.slot(slot)))
            return "LINE " + std::to_string(slot) + " OF FORMAT.DEF: " + *warning;
    }
    return std::nullopt;
}

}  // namespace kwikup
