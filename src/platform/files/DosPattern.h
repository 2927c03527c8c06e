#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// Whether a name holds the DOS wildcards `*` or `?`.
bool hasWildcards(std::string_view name);

// Whether a host file name matches a DOS name pattern without regard to letter case. The
// name and the extension (behind the last dot; none without a dot) are matched apart: `*`
// stands for any characters, `?` for one character or, at the end of its part, for none.
// A pattern without a dot matches only names without an extension, as on DOS.
bool matchesDosPattern(std::string_view pattern, std::string_view hostName);

// The host paths, in byte order, of the entries other than directories that a DOS name
// whose last part may be a pattern (`*.UPL`, `C:\PROGS\TOOL.*`) names. The directory part
// is mapped as resolveFileName maps it; entries beginning with a dot, which DOS cannot name,
// are left out. Throws BadDosName for a name that breaks the DOS name rules.
std::vector<std::string> findMatchingFiles(std::string_view name);

}  // namespace kwikup
