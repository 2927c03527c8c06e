#pragma once

#include <string>
#include <string_view>

// The template file of `-tb`: the text put at the head and at the tail of every part.
namespace kwikup::sevenplus {

// Longest template section, line ends (LF) included.
inline constexpr std::size_t longestSection = 255;

struct Template {
    // Lines ended by LF; each part of at most 255 bytes.
    std::string head;
    std::string tail;
};

// The head (between `@@top` and `@@bottom`) and the tail (after `@@bottom`) of a template
// file's bytes, with LF, CR LF or CR line ends.
Template parseTemplate(std::string_view file);

struct TemplateValues {
    // The name that %O, %o, %n and %N stand for.
    std::string name;
    unsigned part = 1;
    unsigned parts = 1;
};

// A section with its %-codes filled in and every LF written as a DOS line end.
std::string substituteTemplate(std::string_view section, const TemplateValues& values);

}  // namespace kwikup::sevenplus
