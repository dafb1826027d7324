#pragma once
// One Moment a query found: the file, its time range, the evidence shown for
// it and, for a Moment found through tags, the tag's extent and presentation.
// The least form that search results read; the Moment Watch engine owns the rest.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/user_tag_match_presentation.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct MomentEvidence {
    std::string summary;  // the text shown for this evidence item
    friend bool operator==(const MomentEvidence&, const MomentEvidence&) = default;
};

struct MomentMatch {
    std::string mediaPath;
    MomentInterval interval{0, 0};
    std::vector<MomentEvidence> evidence;
    std::optional<UserTagExtent> taggedExtent;
    std::optional<UserTagMatchPresentation> tagPresentation;
    friend bool operator==(const MomentMatch&, const MomentMatch&) = default;
};

}  // namespace tovrin
