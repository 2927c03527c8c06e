#pragma once

#include "record/UploadRecord.h"

#include <string>
#include <vector>

namespace kwikup {

// Reads every entry of the record at `path` into `entries`; a record that is not there yet
// is empty. False, with errno set, when it is there and cannot be read.
bool readUploadRecord(const std::string& path, std::vector<RecordEntry>& entries);

// Adds `entry` at the end of the record at `path`, making the record when it is not there,
// and returns only once the entry is on the disk, so that the next step can rely on it.
// False, with errno set, when the entry could not be written whole.
bool appendRecordEntry(const std::string& path, const RecordEntry& entry);

}  // namespace kwikup
