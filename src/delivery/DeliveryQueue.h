#pragma once

#include "record/UploadRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// Uploads wait for delivery in the station's outbox: the tsthost.in that --deliver finds,
// and the one a job is about to replace, is copied there as `outbox/N.in` and named in the
// record by a `queued` entry (id N, file, size, hash of its bytes), so that a new
// tsthost.in never takes the place of one not yet delivered. An upload leaves the queue with its
// `delivered` entry; its file stays, as the record of what was sent.
inline constexpr std::string_view outboxName = "outbox";
inline constexpr std::string_view uploadFileName = "tsthost.in";

struct QueuedUpload {
    std::string id;
    std::string file;
    std::string when;
    unsigned long long size = 0;
    bool delivered = false;
};

// Every upload the record names as queued, oldest first, with whether it was delivered.
std::vector<QueuedUpload> queuedUploads(const std::vector<RecordEntry>& record);

// A hash of an upload's bytes that tells one upload from another (not a secret one).
std::string uploadHash(std::string_view bytes);

// Takes the station's tsthost.in into the queue unless an upload of the same bytes is there
// already, and gives the reason when it could not be taken. `record` is the record as read,
// and gets the new entry.
std::optional<std::string> queueUpload(std::vector<RecordEntry>& record, long long now);

// The same on the station's record, for the job that is about to make tsthost.in anew.
std::optional<std::string> queueStationUpload(long long now);

// A plain message of the station's own (the error report of a download mailed back to its
// sender), queued as an upload of one message: the send command, the title, the text, /EX.
struct PlainMessage {
    std::string command;
    std::string title;
    std::vector<std::string> text;
    // What the message carries, for the record's `queued` entry (`report=`); empty for none.
    std::string report;
};

// Takes `message` into the queue unless a message of the same bytes is there already (one
// queued before, delivered or not: never twice); whether it was queued is set in `queued`.
// The reason when it could not be taken, or when the mailbox would read a line of it as a
// command (/EX, /AB or a DOS end of file), which it is not sent with.
std::optional<std::string> queueMessage(std::vector<RecordEntry>& record, const PlainMessage& message, long long now,
                                        bool& queued);

// The whole of a queued upload; nothing when it cannot be read.
std::optional<std::string> readQueuedUpload(const QueuedUpload& upload);

}  // namespace kwikup
