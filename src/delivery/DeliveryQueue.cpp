/*
 * Keeps the queue of uploads in two places: numbered copies in the outbox directory and `queued`
 * entries appended to the record. A tsthost.in and a plain message take the same path: their bytes
 * are hashed, looked up among the queued entries, written under the next number and then named in
 * the record. No state is held here between calls, so the queue is worked out from the record's
 * entries, and the caller's vector has to hold the whole record for numbers and duplicates to come
 * out right. The outbox path is relative to the current directory.
 */
#include "delivery/DeliveryQueue.h"

#include "definition/MailboxLines.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"
#include "platform/WholeWrite.h"
#include "record/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

// Writes `bytes` as `name` in the directory `directory` whole or not at all.
bool writeNewFile(int directory, const std::string& name, std::string_view bytes) {
    // The bytes go under a second name first; one left by a run cut short would make the O_EXCL
    // open fail, so it is removed beforehand.
    const std::string pending = name + ".new";
    ::unlinkat(directory, pending.c_str(), 0);
    const int file = ::openat(directory, pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return false;
    // Synced before the rename, so that the final name does not come to stand for bytes that have
    // not reached the disk.
    const bool written = writeWhole(file, bytes) && ::fsync(file) == 0;
    // Kept at once, because the close may overwrite the reason of a failed write.
    const int error = errno;
    ::close(file);
    // The rename replaces a file of that name in one step: a reader finds the old bytes or the
    // whole of the new ones.
    if (!written || ::renameat(directory, pending.c_str(), directory, name.c_str()) != 0) {
        ::unlinkat(directory, pending.c_str(), 0);
        errno = written ? errno : error;
        return false;
    }
    ::fsync(directory);
    return true;
}

}  // namespace

// One pass in the record's order, so a `delivered` entry marks just the uploads queued before it.
// With queued 1, queued 2, delivered 1 the result is 1 (delivered) and 2 (waiting). Entries
// without an `upload` field are passed over.
std::vector<QueuedUpload> queuedUploads(const std::vector<RecordEntry>& record) {
    std::vector<QueuedUpload> uploads;
    for (const RecordEntry& entry : record) {
        const std::optional<std::string> id = entry.field("upload");
        if (!id) continue;
        if (entry.event == "queued") {
            QueuedUpload upload;
            upload.id = *id;
            upload.file = entry.field("file").value_or("");
            upload.when = entry.when;
            // A missing size, or one that does not begin with a number, becomes 0 and the upload
            // is still listed.
            upload.size = std::strtoull(entry.field("size").value_or("0").c_str(), nullptr, 10);
            uploads.push_back(std::move(upload));
        } else if (entry.event == "delivered") {
            for (QueuedUpload& upload : uploads) {
                if (upload.id == *id) upload.delivered = true;
            }
        }
    }
    return uploads;
}

// The 64-bit FNV-1a hash: xor first, then multiply, wrapping at 64 bits. The results are kept in
// the record, so a change here would make uploads queued earlier look new.
std::string uploadHash(std::string_view bytes) {
    unsigned long long hash = 14695981039346656037ULL;
    for (const char character : bytes) {
        // Without the cast a byte above 0x7F could be sign-extended and the hash would differ
        // between platforms.
        hash ^= static_cast<unsigned char>(character);
        hash *= 1099511628211ULL;
    }
    // Sixteen hexadecimal digits, padded with zeros, and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

namespace {

// Copies `bytes` into the outbox and names them in the record by a `queued` entry with
// `fields` beside its own, unless bytes of the same hash are queued already.
std::optional<std::string> queueBytes(std::vector<RecordEntry>& record, std::string_view bytes,
                                      const std::vector<std::pair<std::string, std::string>>& fields, long long now,
                                      bool& queued) {
    queued = false;
    const std::string hash = uploadHash(bytes);
    std::size_t count = 0;
    for (const RecordEntry& entry : record) {
        if (entry.event != "queued") continue;
        // Delivered uploads count too, so their numbers are not given out again: with three queued
        // entries the next upload is 4, in `outbox/4.in`.
        ++count;
        // A duplicate is no failure: no reason is given, and `queued` stays false to tell the
        // caller.
        if (entry.field("hash") == hash) return std::nullopt;
    }
    const std::string outbox(outboxName);
    if (::mkdir(outbox.c_str(), 0755) != 0 && errno != EEXIST)
        return "the outbox cannot be made: " + std::string(std::strerror(errno));
    // mkdir also answers EEXIST for a plain file or a link of that name; these flags refuse both.
    const int directory = ::open(outbox.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) return "the outbox cannot be opened: " + std::string(std::strerror(errno));
    const std::string id = std::to_string(count + 1);
    const std::string name = id + ".in";
    const bool written = writeNewFile(directory, name, bytes);
    const int error = errno;
    ::close(directory);
    if (!written) return "the outbox cannot be written: " + std::string(std::strerror(error));
    // The file comes before its entry. A run cut short between the two leaves a file the record
    // does not name, and the next upload gets the same number and replaces it.
    RecordEntry entry{formatRecordMoment(now), "queued", {}};
    entry.setField("upload", id);
    entry.setField("file", outbox + "/" + name);
    entry.setField("size", std::to_string(bytes.size()));
    entry.setField("hash", hash);
    for (const auto& [key, value] : fields) entry.setField(key, value);
    if (!appendRecordEntry(std::string(uploadRecordName), entry))
        return "the record of uploads cannot be written: " + std::string(std::strerror(errno));
    // Added once the record on disk has taken it, so that the caller's copy does not run ahead of
    // the file.
    record.push_back(std::move(entry));
    queued = true;
    return std::nullopt;
}

// Whether a mailbox would take `line` of a message's text as a command or its end.
bool holdsLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// A station without a tsthost.in gives the same answer as one whose upload was queued or was there
// already: nothing to report.
std::optional<std::string> queueUpload(std::vector<RecordEntry>& record, long long now) {
    const std::optional<std::string> path = findExistingHostPath(uploadFileName);
    if (!path) return std::nullopt;
    const std::optional<std::string> bytes = readRegularFile(*path);
    if (!bytes) return "tsthost.in cannot be read: " + std::string(std::strerror(errno));
    bool queued = false;
    if (std::optional<std::string> problem = queueBytes(record, *bytes, {}, now, queued))
        return "tsthost.in cannot be copied into the outbox: " + *problem;
    return std::nullopt;
}

// The message is checked to its last line before anything is written, so a refused one leaves no
// trace in the outbox or the record.
std::optional<std::string> queueMessage(std::vector<RecordEntry>& record, const PlainMessage& message, long long now,
                                        bool& queued) {
    queued = false;
    if (message.command.empty() || holdsLineEnd(message.command) || holdsLineEnd(message.title) ||
        mailboxCommandRefusal(message.command).has_value() || mailboxCommandRefusal(message.title).has_value())
        return "the message's send command or title cannot be sent as it stands";
    std::string bytes = message.command + "\r\n" + message.title + "\r\n";
    for (const std::string& line : message.text) {
        if (mailboxCommandRefusal(line).has_value() || holdsLineEnd(line))
            return "a line of the message would end it or be obeyed by the mailbox: it is not sent";
        bytes += line + "\r\n";
    }
    // The end that splitUpload looks for; without it the upload would be refused when taken apart.
    bytes += "/EX\r\n";
    std::vector<std::pair<std::string, std::string>> fields = {{"to", message.command}};
    if (!message.report.empty()) fields.emplace_back("report", message.report);
    return queueBytes(record, bytes, fields, now, queued);
}

// For a caller that has not read the record; the entries read here are dropped afterwards.
std::optional<std::string> queueStationUpload(long long now) {
    std::vector<RecordEntry> record;
    if (!readUploadRecord(std::string(uploadRecordName), record))
        return "the record of uploads cannot be read: " + std::string(std::strerror(errno));
    return queueUpload(record, now);
}

std::optional<std::string> readQueuedUpload(const QueuedUpload& upload) {
    // Only a file of the outbox, whatever a hand made of the record.
    const std::string prefix = std::string(outboxName) + "/";
    // `outbox/3.in` passes; `outbox/old/3.in`, `other/3.in` and a name with two dots in a row do
    // not.
    if (!upload.file.starts_with(prefix) || upload.file.find('/', prefix.size()) != std::string::npos ||
        upload.file.find("..") != std::string::npos)
        return std::nullopt;
    return readRegularFile(upload.file);
}

}  // namespace kwikup
