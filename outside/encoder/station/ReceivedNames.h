#pragma once

#include <string>
#include <string_view>

// The names of the files written from received mail: decoded files, the blocks taken out of
// a capture, the results of correction runs and the files named by a stranger's error
// report. A name that a mail carries is checked here, and only here, before any of them is
// written. Pure text rules.
namespace kwikup::sevenplus {

// Whether a name can be written as a file of the current directory: not empty, no directory
// part, no control bytes.
bool isPlainFileName(std::string_view name);

// Why a name from a mail is not taken as it stands.
enum class NameFault {
    none,
    // Empty, a directory part, or control bytes: the file could land elsewhere.
    notPlain,
    // The command interpreter would run a file of this name in place of 7plus or of one of
    // kwikup's batch files.
    program,
    // A hidden file, such as a login script.
    hidden,
    // A name ending in `.def`: the encoder takes such a file as a template.
    templateFile,
    // One of the files kwikup writes and reads in the station.
    stationFile,
};

NameFault faultOfName(std::string_view name);

struct ReceivedName {
    // What the mail names the file.
    std::string wanted;
    // The name the file is written under; empty when it is not written at all.
    std::string name;
    // The name the rules were applied to: `wanted`, or the fallback for a name not plain.
    std::string checked;
    // Why `wanted` was not taken; `none` when it was.
    NameFault fault = NameFault::none;

    bool refused() const { return name.empty(); }
    bool changed() const { return fault != NameFault::none && !refused(); }
};

// The name under which a file that a mail names `wanted` is written: `wanted` itself when it
// breaks no rule; for a name that is not plain, `fallback` (the 8.3 name in lower case) if
// that one breaks no rule; for a hidden name, a template or a station file, the harmless
// name that `_` in front makes, with a `.def` ending as `_def`. A name the command
// interpreter would run, or one not plain without a plain fallback, is refused.
ReceivedName receivedNameOf(std::string_view wanted, std::string_view fallback = {});

// What became of the name, one line for the operator: why the mail's name was not taken
// and, unless it was refused, the name used instead. Empty when the name was taken.
std::string nameNotice(const ReceivedName& name);
// The same for a file that is not written at all unless its name is taken as it stands.
std::string refusalNotice(std::string_view wanted);

}  // namespace kwikup::sevenplus
