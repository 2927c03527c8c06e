#pragma once

#include "RunOutcome.h"
#include "recovery/Recovery.h"
#include "recovery/RecoveryRun.h"

// Applying corrections: filling the gaps of a partial output (`.7mf`, with its index `.7ix`)
// from correction files and re-sent parts, the roads that the decoding run takes too.
namespace kwikup::sevenplus {

// Fills the metafile of the name given from that correction file and, for a `.cor`, the
// files `stem.c01`, `stem.c02`, ... beside it; `blockAlreadyShown` when the decoding run
// has already said that it goes on correcting.
int correctFromCorrectionFile(const RecoveryOptions& arguments, const GivenName& given, const Printer& out,
                              const Printer& errors, bool blockAlreadyShown);

// A metafile of the name is there: its gaps are filled from re-sent parts `stem.pNN` and
// then from `stem.cor`, ...
int correctFromParts(const RecoveryOptions& arguments, const GivenName& given, const Printer& out,
                     const Printer& errors);

}  // namespace kwikup::sevenplus
