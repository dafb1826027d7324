/*
 * Pairs each priority and scale with its stored text and ranks priorities for claiming. Both text
 * directions use the same table, so they cannot drift apart: "nearline" parses to nearline, which
 * writes "nearline" again and claims in band 1.
 */
#pragma once
// The claim band and expected size of one durable work item.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string_view>

namespace tovrin {

// The numbers start at 1 while bands start at 0, so a cast is no substitute for claimBand:
// nearline is 2 here but band 1.
enum class LibraryIntelligencePriority { interactive = 1, nearline, maintenance };

inline constexpr json::EnumNames<LibraryIntelligencePriority, 3> kLibraryIntelligencePriorityNames{{
    {LibraryIntelligencePriority::interactive, "interactive"},
    {LibraryIntelligencePriority::nearline, "nearline"},
    {LibraryIntelligencePriority::maintenance, "maintenance"},
}};

enum class LibraryIntelligenceWorkScale { small = 1, sustained };

inline constexpr json::EnumNames<LibraryIntelligenceWorkScale, 2> kLibraryIntelligenceWorkScaleNames{{
    {LibraryIntelligenceWorkScale::small, "small"},
    {LibraryIntelligenceWorkScale::sustained, "sustained"},
}};

inline const char* rawValue(LibraryIntelligencePriority value) { return json::enumRaw(value, kLibraryIntelligencePriorityNames); }
inline const char* rawValue(LibraryIntelligenceWorkScale value) { return json::enumRaw(value, kLibraryIntelligenceWorkScaleNames); }

// Case-sensitive; a text outside the list gives nothing.
inline std::optional<LibraryIntelligencePriority> libraryIntelligencePriorityFromRaw(std::string_view raw) {
    // The result is optional, so callers must handle unknown text before using the value.
    return json::enumFromRaw(raw, kLibraryIntelligencePriorityNames);
}
inline std::optional<LibraryIntelligenceWorkScale> libraryIntelligenceWorkScaleFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kLibraryIntelligenceWorkScaleNames);
}

// Claim order: interactive 0, nearline 1, everything else 2.
inline int claimBand(LibraryIntelligencePriority value) {
    // A lower band comes first. The default covers maintenance, and a newly added priority would
    // also land in band 2 unless given its own case.
    switch (value) {
    case LibraryIntelligencePriority::interactive: return 0;
    case LibraryIntelligencePriority::nearline: return 1;
    default: return 2;
    }
}

}  // namespace tovrin
