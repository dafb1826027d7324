#pragma once
// Every focused value the menu bar reads, by key, in one place: views
// publish these through the toolkit's registry (Tovrin/uikit/focused_values.h)
// while they have the keyboard, and the menus prefer them over the
// application state.
//
//   focused.publish(browser, kSelectAllActionKey, SelectAllAction{[=] { state.selectAllItems(); }, !empty});
//   focused.publish(documentView, kDocumentFindActionsKey, DocumentFindActions::of(find, true));
//
// Text fields need no value: the menus ask the focus widget itself (undo,
// redo, cut, copy, paste, select all). Main thread only.

#include "Tovrin/composition/merge_review_edit_actions.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/tags/tag_controller/transcript_tag_action.h"

#include <functional>

namespace tovrin {

// Edit > Select All for a view that selects items (the browser, search
// results); a focused text field selects its text instead.
inline constexpr char kSelectAllActionKey[] = "selectAllAction";

struct SelectAllAction {
    std::function<void()> perform;
    bool enabled = true;
};

// File > Save Snapshot As… for the video viewer: window managers often take
// the Alt-click that asks where on the toolbar button.
inline constexpr char kVideoSnapshotActionKey[] = "videoSnapshotAction";

struct VideoSnapshotAction {
    std::function<void()> saveAs;
    bool enabled = true;
};

}  // namespace tovrin
