#pragma once
// The merge review's own undo and redo, which the review publishes as a
// focused value while it is shown, so that the Edit menu's Undo and Redo
// reach its edit history before the tags' or a text field's. A text field
// of the review being edited keeps its typing: the step goes to the field.
//
//   focused.publish(sheet, MergeReviewEditActionsKey::name,
//                   MergeReviewEditActions::preferringField(fieldStep, [&] { editor.undo(); }, [&] { editor.redo(); }));
//   if (auto* edits = focused.value<MergeReviewEditActionsKey::Value>(MergeReviewEditActionsKey::name)) edits->undo();
//
// Main thread only.

#include <functional>
#include <utility>

namespace tovrin {

inline constexpr char kMergeReviewEditActionsKey[] = "mergeReviewEditActions";

struct MergeReviewEditActions {
    std::function<void()> undo;
    std::function<void()> redo;

    // The pair whose undo (redo) first offers the step to fieldStep(false)
    // (fieldStep(true)), which answers true when a text field being edited
    // took it, and otherwise calls the review's own undo (redo). A missing
    // fieldStep offers nothing.
    static MergeReviewEditActions preferringField(std::function<bool(bool redo)> fieldStep, std::function<void()> undo,
                                                  std::function<void()> redo) {
        auto step = [fieldStep = std::move(fieldStep)](bool redo, const std::function<void()>& own) {
            if (fieldStep && fieldStep(redo)) return;
            if (own) own();
        };
        return {[step, undo = std::move(undo)] { step(false, undo); }, [step, redo = std::move(redo)] { step(true, redo); }};
    }
};

// The focused value's key: its name and the type published under it.
struct MergeReviewEditActionsKey {
    using Value = MergeReviewEditActions;
    static constexpr const char* name = kMergeReviewEditActionsKey;
};

}  // namespace tovrin
