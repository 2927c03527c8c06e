/*
 * Takes an upload's bytes apart into messages and counts the bytes of a message's text. The lines
 * are views into the caller's bytes, walked once with a single index, and are copied when they
 * enter a message. The result is whole or nothing: a last message without its end also gives up
 * the complete ones before it.
 */
#include "delivery/UploadMessages.h"

namespace kwikup {

namespace {

// Only the beginning counts: `/exit` ends a text, while `/EX` after a space does not.
bool endsText(std::string_view line) {
    return line.size() >= 3 && line[0] == '/' && (line[1] == 'E' || line[1] == 'e') && (line[2] == 'X' || line[2] == 'x');
}

// The lines of `text` at CR LF, CR or LF.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR LF is one line end, so "a", CR LF, CR LF, "b" gives "a", an empty line and "b". A
        // line end at the very end adds no empty line.
        const std::size_t next = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return lines;
}

}  // namespace

std::optional<std::vector<MessageToSend>> splitUpload(std::string_view upload, std::string& problem) {
    // A copy made the DOS way may end in Ctrl-Z.
    if (const std::size_t end = upload.find('\x1a'); end != std::string_view::npos &&
                                                      upload.find_first_not_of("\x1a\r\n", end) == std::string_view::npos)
        upload = upload.substr(0, end);
    std::vector<MessageToSend> messages;
    const std::vector<std::string_view> lines = linesOf(upload);
    std::size_t at = 0;
    while (at < lines.size()) {
        if (lines[at].find_first_not_of(" \t") == std::string_view::npos) {
            ++at;
            continue;
        }
        MessageToSend message;
        message.command = lines[at++];
        if (at >= lines.size()) {
            problem = "the upload ends after the send command '" + message.command + "', without a title";
            return std::nullopt;
        }
        // Taken even when empty: passing over a blank here would make the first line of text the
        // title.
        message.title = lines[at++];
        while (at < lines.size() && !endsText(lines[at])) message.text.emplace_back(lines[at++]);
        if (at >= lines.size()) {
            problem = "the upload's last message ('" + message.title + "') has no /EX line at its end";
            return std::nullopt;
        }
        ++at;
        messages.push_back(std::move(message));
    }
    if (messages.empty()) problem = "the upload holds no message";
    if (messages.empty()) return std::nullopt;
    return messages;
}

unsigned long long textBytes(const MessageToSend& message) {
    unsigned long long bytes = 0;
    // Lines of 5 and 0 characters count as 7 + 2 = 9 bytes; the command, the title and the /EX
    // line are left out.
    for (const std::string& line : message.text) bytes += line.size() + 2;
    return bytes;
}

}  // namespace kwikup
