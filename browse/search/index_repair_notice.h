// What the search page tells when a recorder disk's damaged index copy could not be repaired
// from its sound copy: the disk was searched through that copy, and the user learns, once for
// the search, which copy stays damaged and the reason the system gave.
#pragma once

#include <QString>
#include <vector>

#include "media/disk/index_repair.h"

class QWidget;

// One line per failure: the copy, the reason in the shown language, and whether it could
// not be put back as it was either. Empty for none.
QString IndexRepairFailureText(const std::vector<IndexRepairFailure>& failures);

// The failures of one search in one message box (nothing when there are none).
void TellIndexRepairFailures(QWidget* page, const std::vector<IndexRepairFailure>& failures);
