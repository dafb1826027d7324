#pragma once
// The floating bar over a browser selection: its title, detail, the action
// row's enabled flags and help texts, and the merge slot, as plain functions
// of one snapshot of the selection; and the actions it runs, through the
// bars' calls.
//
//   BrowserSelectionBar bar = browserSelectionBar(snapshot);
//   bar.title;                    // "3 items selected"
//   bar.merge.enabled, bar.merge.help, bar.mergeSlot
//   performBrowserSelectionAction(snapshot, BrowserSelectionAction::merge, /*alt=*/true, calls);
//
// Pure functions of their arguments; any thread (the actions call the
// calls, which for the state run on the main thread).

#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/files/file_item.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

class BrowserBarCalls;

// What the bar reads of the state.
struct BrowserSelectionSnapshot {
    std::vector<FileItem> selectedItems;      // the listed selected items, in display order
    std::optional<FileItem> focusedItem;      // the state's selectedItem
    std::optional<std::int64_t> totalSize;    // none when any selected item has no size
    bool hasTranscribableItems = false;       // video or audio among the selected (else focused) items
    bool canRequestBatchMoveToTrash = false;  // nothing running or pending, more than one selected
    std::optional<std::string> mergePreparationMessage;
    bool isPreparingMerge = false;
    friend bool operator==(const BrowserSelectionSnapshot&, const BrowserSelectionSnapshot&) = default;
};

struct BrowserBarControl {
    std::string title;
    std::string identifier;
    bool enabled = true;
    std::string help;
    friend bool operator==(const BrowserBarControl&, const BrowserBarControl&) = default;
};

// Controls the vocabulary has no name for.
namespace BrowserSelectionBarID {
inline constexpr char open[] = "browser.selection-actions.open";
inline constexpr char transcribeOnce[] = "browser.selection-actions.transcribe-once";
inline constexpr char moveToTrash[] = "browser.selection-actions.move-to-trash";
inline constexpr char clear[] = "browser.selection-actions.clear";
inline constexpr char mergeChooseDestination[] = "browser.merge-selected-videos.choose-destination";
inline constexpr char cancelMergePreparation[] = "browser.merge-preparation.cancel";
}  // namespace BrowserSelectionBarID

struct BrowserSelectionBar {
    enum class MergeSlot { button = 1, preparation };

    std::string title;
    std::string detail;
    BrowserBarControl open;
    BrowserBarControl transcribe;
    MergeSlot mergeSlot = MergeSlot::button;
    BrowserBarControl merge;             // "Merge…" while the slot is a button
    BrowserBarControl mergeAsk;          // its menu's "Merge and Choose Destination…", enabled with it
    std::string preparationMessage;      // while the slot is the preparation row
    BrowserBarControl cancelPreparation;
    std::variant<MergeSelectionMix, MergeSelectionError> mix = MergeSelectionMix::mixed;
    BrowserBarControl trash;
    BrowserBarControl clear;
    friend bool operator==(const BrowserSelectionBar&, const BrowserSelectionBar&) = default;
};

// The prioritised enrichment's limit per selection.
inline constexpr std::size_t kSelectionEnrichmentLimit = 24;

// "1 item selected", "3 items selected".
std::string selectionBarTitle(std::size_t count);
// "2 files · 1 folder · 4.1 MB" from the parts that apply; "No action available" without any.
std::string selectionBarDetail(std::int64_t fileCount, std::int64_t folderCount, std::optional<std::int64_t> totalSize);
// What the merge of an accepted mix will make.
std::string mergeHelpText(MergeSelectionMix mix);
// Folders are shown in the file manager, never trashed from here.
std::string trashHelpText(std::int64_t fileCount, std::int64_t folderCount);

BrowserSelectionBar browserSelectionBar(const BrowserSelectionSnapshot& s);

enum class BrowserSelectionAction {
    open = 1,
    transcribe,
    merge,         // forceAsk when Alt is held at the click
    mergeAsk,      // forceAsk always
    cancelMerge,
    trash,
    clear,
};
// "open", "transcribe", "merge", "merge-ask", "cancel-merge", "trash", "clear".
const char* rawValue(BrowserSelectionAction action);
std::optional<BrowserSelectionAction> browserSelectionActionFromRaw(std::string_view raw);

// Runs the action on a snapshot read at the click: a disabled action does
// nothing; a merge does nothing while one is being prepared, and a selection
// it refuses puts the refusal into lastErrorMessage instead.
void performBrowserSelectionAction(const BrowserSelectionSnapshot& s, BrowserSelectionAction action, bool alt,
                                   BrowserBarCalls& calls);

}  // namespace tovrin
