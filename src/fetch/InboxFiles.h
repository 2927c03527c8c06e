#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The station's inbox: a directory of the station directory holding every message fetched,
// one file a message, and the files taken out of them.
namespace kwikup {

inline constexpr std::string_view inboxDirectoryName = "inbox";

// The most bytes of one message kwikup reads and keeps, unless told otherwise: a part of the
// largest size 7plus writes fits many times over, a runaway or hostile message does not.
inline constexpr std::uint64_t defaultLargestMessage = 1 << 20;

// The name of message `number`'s file: "137.msg"; when that is taken (a mailbox that counts
// anew), "137-2.msg", "137-3.msg" ... as `taken` tells; nothing when a thousand are taken.
std::optional<std::string> inboxMessageName(std::uint64_t number, const std::function<bool(const std::string&)>& taken);

// The name a file taken out of a message gets in the inbox when its own is taken: for an
// error report the first free of stem.e01, stem.e02 ...; for a correction file stem.c01 ...;
// for any other file (an info file, say) stem.i01 ...; nothing for a 7plus part, which never
// replaces the part already held, and when all 255 are taken.
std::optional<std::string> freeReceivedName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// What a file taken out of a message is, by its name as 7plus names it.
enum class ReceivedKind { part, report, correction, other };
struct ReceivedFile {
    ReceivedKind kind = ReceivedKind::other;
    // The name up to its extension: the stem the 7plus files of one original share.
    std::string stem;
};
ReceivedFile receivedFileOf(std::string_view name);

// Writes `text` as message `number`'s new file in the host directory `directory`, never
// over anything that stands there, and returns once it is on the disk: its name. Throws
// std::system_error.
std::string saveInboxMessage(const std::string& directory, std::uint64_t number, std::string_view text);

// Makes the inbox below the station directory, readable by its owner alone (strangers' mail),
// unless it is there; its host path. Throws std::system_error, also when a file or a link
// stands there.
std::string makeInbox(const std::string& stationDirectory);

}  // namespace kwikup
