#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// A program found for a command name.
struct FoundProgram {
    std::string hostPath;
    bool batch = false;  // a batch file, carried out by the interpreter itself
};

// Looks a command name up, without regard to letter case: a name with a drive or
// directories (found as resolveFileName finds them) in its own directory only, any other in
// the current directory and then in each of `searchPath`. A name without an extension is an
// executable file of that name, or NAME.COM, NAME.EXE or NAME.BAT, in this order within each
// directory; a name with one is that file, a batch when the extension is BAT. The name is
// taken as the host spells it (long, several dots) and in its DOS form, the extension cut
// to three characters, only when a directory has no entry of the name as given. Nothing
// for a pattern.
std::optional<FoundProgram> findProgram(std::string_view name, const std::vector<std::string>& searchPath);

}  // namespace kwikup
