/*
 * Maps a reconciliation result to one flat JSON object whose keys are spelled like the fields they
 * come from; a count added to the result stays out of the output until it gets a line here.
 */
#pragma once
// A census application's counts as the library commands print them.

#include "command_registry.h"

#include "Tovrin/library/library_records.h"

namespace tovrin::dev {

inline Json reconciliationResultJson(const LibraryReconciliationResult& r) {
    return {{"observationsApplied", r.observationsApplied},
            {"insertedAssets", r.insertedAssets},
            {"updatedRevisions", r.updatedRevisions},
            {"movedLocations", r.movedLocations},
            {"unavailableLocations", r.unavailableLocations},
            {"directoryLocationRowsRead", r.directoryLocationRowsRead},
            {"identityCandidateRowsRead", r.identityCandidateRowsRead},
            {"assetStateRowsRead", r.assetStateRowsRead}};
}

}  // namespace tovrin::dev
