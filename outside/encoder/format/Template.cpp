#include "format/Template.h"

#include "format/FileNames.h"
#include "format/Sevenplus.h"

#include <algorithm>
#include <cstdio>

namespace kwikup::sevenplus {

namespace {

bool equalWithoutCase(std::string_view a, std::string_view b) { return upperCased(a) == upperCased(b); }

// The line that begins at `start`, without its LF.
std::string_view lineAt(std::string_view text, std::size_t start) {
    std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The position after the line that begins at `start`, npos when the line has no LF.
std::size_t afterLine(std::string_view text, std::size_t start) {
    std::size_t end = text.find('\n', start);
    return end == std::string_view::npos ? end : end + 1;
}

bool isMarker(std::string_view text, std::size_t start, std::string_view marker) {
    return equalWithoutCase(lineAt(text, start), marker);
}

// A section of the template from `start` up to the next line that begins with "@@" (its
// first byte excepted, so that a first line may begin so); sets `next` to where that line
// begins, npos at the end of the file. A line that begins with a single '@', such as a
// footer line, belongs to the section.
std::string_view sectionFrom(std::string_view text, std::size_t start, std::size_t& next) {
    std::size_t found = text.find("\n@@", start);
    next = found == std::string_view::npos ? found : found + 1;
    return text.substr(start, found == std::string_view::npos ? std::string_view::npos : found + 1 - start);
}

std::string limited(std::string_view section) {
    std::string kept(section);
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    if (kept.size() > longestSection) {
        kept.resize(longestSection - 1);
        kept += '\n';
    }
    return kept;
}

std::string withLfLineEnds(std::string_view file) {
    std::string text(file);
    if (text.find('\n') == std::string::npos) {
        std::replace(text.begin(), text.end(), '\r', '\n');
    } else {
        std::erase(text, '\r');
    }
    return text;
}

std::string hex2(unsigned value, bool upper) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value);
    return text;
}

std::string stemOf(std::string_view name) { return lowerCased(name.substr(0, name.rfind('.'))); }

void appendByte(std::string& out, char byte) {
    if (byte == '\n') {
        out += lineEnd;
    } else {
        out += byte;
    }
}

}  // namespace

Template parseTemplate(std::string_view file) {
    std::string text = withLfLineEnds(file);
    Template parsed;
    std::size_t bottom = 0;
    if (isMarker(text, 0, "@@top") && afterLine(text, 0) != std::string::npos) {
        std::size_t headStart = afterLine(text, 0);
        if (isMarker(text, headStart, "@@bottom")) {
            bottom = headStart;
        } else {
            parsed.head = limited(sectionFrom(text, headStart, bottom));
        }
    } else {
        bottom = afterLine(text, 0);
    }

    while (bottom != std::string::npos && isMarker(text, bottom, "@@bottom")) {
        std::size_t tailStart = afterLine(text, bottom);
        if (tailStart == std::string::npos) {
            parsed.tail.clear();
            return parsed;
        }
        parsed.tail = limited(sectionFrom(text, tailStart, bottom));
    }
    if (bottom != std::string::npos) parsed.tail.clear();
    return parsed;
}

std::string substituteTemplate(std::string_view section, const TemplateValues& values) {
    std::string out;
    std::size_t at = 0;
    while (at < section.size()) {
        char byte = section[at++];
        if (byte != '%' || at == section.size()) {
            appendByte(out, byte);
            continue;
        }
        char code = section[at++];
        switch (code) {
        case 'O': out += values.name; break;
        case 'o': out += lowerCased(values.name); break;
        case 'n': out += stemOf(values.name) + (values.parts == 1 ? ".7pl" : ".p" + hex2(values.part, false)); break;
        case 'N': out += stemOf(values.name) + (values.parts == 1 ? ".7PL" : ".P" + hex2(values.part, true)); break;
        case 'p': out += std::to_string(values.part); break;
        case 'P': out += hex2(values.part, true); break;
        case 'q': out += std::to_string(values.parts); break;
        case 'Q': out += hex2(values.parts, true); break;
        case '%': out += '%'; break;
        default:
            out += '%';
            appendByte(out, code);
            break;
        }
        // The 7plus programs copy the byte after a %-code as it stands, whatever it is.
        if (at < section.size()) appendByte(out, section[at++]);
    }
    return out;
}

}  // namespace kwikup::sevenplus
