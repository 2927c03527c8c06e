/*
 * Derives the result's name and part split from the record's fields, treating an unknown size as
 * 0.
 */
#include "decoding/DamageRecord.h"

#include "platform/LetterCase.h"

namespace kwikup::sevenplus {

std::string DamageRecord::outputName() const { return longName.empty() ? lowerCased(headerName) : longName; }

PartPlan DamageRecord::plan() const { return planParts(size.value_or(0), linesPerPart); }

}  // namespace kwikup::sevenplus
