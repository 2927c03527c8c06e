#pragma once

#include "encoding/Encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwikup::sevenplus {

// What a decoder, a report, an index or a correction file says about one upload: its
// names, size, split and time, and the lines that did not come.
struct DamageRecord {
    // The 8.3 name of the headers, upper case.
    std::string headerName;
    // The original name from part 1; empty when none came or the report gives none.
    std::string longName;
    std::optional<std::uint32_t> size;
    unsigned linesPerPart = 0;
    std::uint32_t timestamp = 0;
    // Absolute line numbers ((part - 1) * linesPerPart + line), ascending, no repeats.
    std::vector<std::uint32_t> missing;

    // The file name a decoder gives the result: the long name, else the 8.3 name in lower case.
    std::string outputName() const;
    // The plan of the upload; needs the size.
    PartPlan plan() const;
};

}  // namespace kwikup::sevenplus
