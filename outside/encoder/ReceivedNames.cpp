#include "ReceivedNames.h"

#include "StationFiles.h"
#include "platform/LetterCase.h"

namespace kwikup::sevenplus {

namespace {

// The programs that kwikup and its batch files call by name: the command interpreter runs a
// file of the station of such a name, bare or with .COM, .EXE or .BAT, before the one meant.
constexpr std::string_view encoderName = "7PLUS";
constexpr std::string_view calledNames[] = {encoderName, "DUMMY1", "ERROR"};
constexpr std::string_view programEndings[] = {"", ".BAT", ".COM", ".EXE"};
// The other files a kwikup run writes and reads in the station (its batch files are
// programs above): the template and its copy, the info mail, what the terminal sends, and
// the record of what the station sent, which tells the reports it answers.
constexpr std::string_view stationFileNames[] = {"FORMAT.DEF", "FORMAT.$$$", "DUMMY2.TXT", "TSTHOST.IN",
                                                 "UPLOADS.REC"};
// What delivery keeps in the station: the mailbox's settings and the outbox of uploads.
constexpr std::string_view deliveryFileNames[] = {"MAILBOX.CFG", "OUTBOX"};
constexpr std::string_view templateEnding = ".def";

bool isOneOf(std::string_view name, const auto& names) {
    for (std::string_view listed : names) {
        if (sameWithoutCase(name, listed)) return true;
    }
    return false;
}

bool isProgramName(std::string_view name) {
    for (std::string_view called : calledNames) {
        for (std::string_view ending : programEndings) {
            // The sizes must add up before the halves are compared, which keeps substr within the
            // name: `7plus.exe` is 5 + 4 characters and matches, `7plus.txt` fits in length but
            // not in its ending.
            if (name.size() == called.size() + ending.size() &&
                sameWithoutCase(name.substr(0, called.size()), called) &&
                sameWithoutCase(name.substr(called.size()), ending))
                return true;
        }
    }
    return false;
}

bool endsWithoutCase(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() && sameWithoutCase(name.substr(name.size() - ending.size()), ending);
}

// `a.def` becomes `_a.def` and then `_a_def`, so the result no longer ends as a template.
std::string harmlessFormOf(std::string_view name) {
    std::string harmless = "_" + std::string(name);
    if (endsWithoutCase(harmless, templateEnding)) harmless[harmless.size() - templateEnding.size()] = '_';
    return harmless;
}

}  // namespace

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control bytes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

NameFault faultOfName(std::string_view name) {
    if (!isPlainFileName(name)) return NameFault::notPlain;
    if (isProgramName(name)) return NameFault::program;
    if (name.front() == '.') return NameFault::hidden;
    if (isOneOf(name, stationFileNames) || isOneOf(name, deliveryFileNames)) return NameFault::stationFile;
    if (endsWithoutCase(name, templateEnding)) return NameFault::templateFile;
    return NameFault::none;
}

ReceivedName receivedNameOf(std::string_view wanted, std::string_view fallback) {
    ReceivedName received;
    received.wanted = wanted;
    received.fault = faultOfName(wanted);
    std::string_view candidate = wanted;
    if (received.fault == NameFault::notPlain) {
        if (!isPlainFileName(fallback)) return received;
        candidate = fallback;
    }
    received.checked = candidate;
    NameFault fault = faultOfName(candidate);
    if (fault == NameFault::program) {
        received.fault = fault;
        return received;
    }
    // A fault found in `wanted` stays, so the notice still explains why the fallback was used.
    if (received.fault == NameFault::none) received.fault = fault;
    received.name = fault == NameFault::none ? std::string(candidate) : harmlessFormOf(candidate);
    return received;
}

std::string nameNotice(const ReceivedName& name) {
    std::string wanted = "'" + shownName(name.wanted) + "'";
    std::string why;
    switch (name.fault) {
    case NameFault::none: return {};
    case NameFault::notPlain: why = " names a file outside this directory or holds control bytes"; break;
    case NameFault::program:
        // `checked` is asked, not `wanted`, because the fallback may be the name that a program
        // bears.
        return wanted + ": the command interpreter would run a file of this name in place of " +
               (sameWithoutCase(name.checked.substr(0, encoderName.size()), encoderName) ? "7plus" : "kwikup's batch") +
               ".\nNot written.";
    case NameFault::hidden: why = " would be a hidden file"; break;
    case NameFault::templateFile: why = " would be taken by 7plus as a template"; break;
    case NameFault::stationFile: why = " is one of kwikup's station files"; break;
    }
    if (name.refused()) return wanted + why + ": not written.";
    return wanted + why + ": written as '" + shownName(name.name) + "' instead.";
}

std::string refusalNotice(std::string_view wanted) {
    ReceivedName refused = receivedNameOf(wanted);
    // An empty name is what refused() tests, so the notice then says that nothing was written.
    refused.name.clear();
    return nameNotice(refused);
}

}  // namespace kwikup::sevenplus
