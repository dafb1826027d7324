#pragma once
// One tagged time range of the file in a viewer: its interval and the names
// and identifiers of the tags on exactly that range, names in plain text
// order. The viewer's tag lane draws these; the transcript marks the rows
// they cover.
//
//   ViewerTagRange range{MomentInterval(12.5, 20), {"A", "b"}, {idA, idB}};
//   range.id()                                   -> "12.5-20.0"
//   std::sort(ranges.begin(), ranges.end(), ViewerTagRange::startsBefore);
//
// Plain values and pure functions; any thread.

#include "Tovrin/momentinterval/moment_interval.h"

#include <string>
#include <vector>

namespace tovrin {

struct ViewerTagRange {
    MomentInterval interval{0, 0};
    std::vector<std::string> tags;    // display names, ascending by tagNameLess, no duplicates
    std::vector<std::string> tagIDs;  // upper-case UUID text, in the order of tags

    // Start seconds, "-", end seconds, each as secondsIdentityText writes
    // them ("12.5-20.0").
    std::string id() const;

    // Ascending by start seconds, ties by end seconds.
    static bool startsBefore(const ViewerTagRange& a, const ViewerTagRange& b);
    // Plain text order of two names: Unicode scalar values after canonical
    // composition (NFC), case-sensitive, not locale-aware ("A" < "B" < "a").
    static bool tagNameLess(const std::string& a, const std::string& b);

    friend bool operator==(const ViewerTagRange&, const ViewerTagRange&) = default;
};

}  // namespace tovrin
