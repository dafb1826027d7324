#pragma once
// The merge review's own undo and redo, which the review publishes as a
// focused value while it has the keyboard, so that the Edit menu's Undo and
// Redo reach its edit history before the tags' or a text field's.
//
//   focused.publish(review, kMergeReviewEditActionsKey, MergeReviewEditActions{[&] { editor.undo(); }, ...});
//
// Main thread only.

#include <functional>

namespace tovrin {

inline constexpr char kMergeReviewEditActionsKey[] = "mergeReviewEditActions";

struct MergeReviewEditActions {
    std::function<void()> undo;
    std::function<void()> redo;
};

}  // namespace tovrin
