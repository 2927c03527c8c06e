#pragma once

#include <bitset>
#include <optional>
#include <string_view>

// Sending chosen parts of an upload again (`-r LIST`), as the receiving station asks for
// the parts it lost. Pure text rules; the encoder writes the parts.
namespace kwikup::sevenplus {

// The parts a `-r` list names, 1 to 255.
class PartSelection {
public:
    void add(unsigned first, unsigned last);
    bool contains(unsigned part) const;
    // The lowest part chosen; nothing for an empty selection.
    std::optional<unsigned> lowest() const;

private:
    std::bitset<256> chosen;
};

// Reads a list such as `2,4`, `3-5`, `-3` (1 to 3), `7-` (7 to 255): items separated by
// commas, numbers written as C writes them (`0x10` hexadecimal, `010` octal), a number
// above 255 taken as 255, and a 0 or a missing first number taken as 1.
PartSelection parsePartList(std::string_view list);

// Whether a file of this base name that begins with `start` is something the 7plus programs
// made rather than an original: a partial output (`.7mf`), or parts (`.7pl`, `.p01`...,
// `.upl`) or an error report waiting to be joined (`.e01`...) whose start shows what their
// name says. Encoding one would write its parts over the very parts it came from.
bool isSevenplusByProduct(std::string_view baseName, std::string_view start);

}  // namespace kwikup::sevenplus
