#pragma once
// The values of the merge's area: when two pending merge reviews are the
// same one.
//
//   PendingMergeReviewEqual()(shown, pending);             // same id, intent and composition

#include "Tovrin/composition/merge_planning.h"

#include <optional>

namespace tovrin {

// A pending merge review is the same one while its id, intent and composition are.
struct PendingMergeReviewEqual {
    bool operator()(const std::optional<PendingMergeReview>& a, const std::optional<PendingMergeReview>& b) const {
        if (!a || !b) return a.has_value() == b.has_value();
        return a->id() == b->id() && a->intent() == b->intent() && a->composition == b->composition;
    }
};

}  // namespace tovrin
