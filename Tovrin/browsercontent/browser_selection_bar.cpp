/*
 * Builds the selection bar from a snapshot of the selection and carries out the actions of its
 * buttons. The bar's texts and enabled flags and the actions' own checks are worked out from the
 * same snapshot fields, and mergeSelectionMix decides for both whether a merge is possible. An
 * action tests its condition again before it reaches BrowserBarCalls, so it can be triggered
 * without going through a button. A single name table serves both directions of the raw-name
 * conversion.
 */
#include "Tovrin/browsercontent/browser_selection_bar.h"

#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tovrin {

namespace {

// Adds a plain "s" for any count but 1 ("1 file", "2 files"), so it suits only nouns with a
// regular plural.
std::string countedNoun(std::int64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The selection when there is one, else the focused item alone.
std::vector<FileItem> selectedOrFocusedOf(const BrowserSelectionSnapshot& s) {
    // The focused item counts only when nothing is selected; it is never added to a selection.
    if (!s.selectedItems.empty()) return s.selectedItems;
    if (s.focusedItem) return {*s.focusedItem};
    return {};
}

// Both lookups below search this table, so a new action needs a row and a larger size. The size
// must equal the number of rows: a spare slot would hold a null name, which the comparison with a
// string_view can't take.
constexpr std::array<std::pair<BrowserSelectionAction, const char*>, 7> kSelectionActionNames{{
    {BrowserSelectionAction::open, "open"},
    {BrowserSelectionAction::transcribe, "transcribe"},
    {BrowserSelectionAction::merge, "merge"},
    {BrowserSelectionAction::mergeAsk, "merge-ask"},
    {BrowserSelectionAction::cancelMerge, "cancel-merge"},
    {BrowserSelectionAction::trash, "trash"},
    {BrowserSelectionAction::clear, "clear"},
}};

}  // namespace

std::string selectionBarTitle(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " item" : " items") + " selected";
}

// Zero counts are left out, but a known size is shown even when it is 0. Two files, one folder and
// no size give "2 files · 1 folder"; the fallback text needs all three to be missing.
std::string selectionBarDetail(std::int64_t fileCount, std::int64_t folderCount, std::optional<std::int64_t> totalSize) {
    std::vector<std::string> parts;
    if (fileCount > 0) parts.push_back(countedNoun(fileCount, "file"));
    if (folderCount > 0) parts.push_back(countedNoun(folderCount, "folder"));
    if (totalSize) parts.push_back(formatByteCount(*totalSize));
    if (parts.empty()) return "No action available";
    std::string detail = parts.front();
    // Starts at 1 because the first part is already in place, which keeps the separator strictly
    // between parts.
    for (std::size_t i = 1; i < parts.size(); ++i) detail += " \u00B7 " + parts[i];
    return detail;
}

std::string mergeHelpText(MergeSelectionMix mix) {
    switch (mix) {
    case MergeSelectionMix::videosOnly: return "Review and combine the selected complete videos in displayed order";
    case MergeSelectionMix::audioOnly:
        return "Review and merge the selected audio files into one M4A with a chapter for each file";
    case MergeSelectionMix::imagesWithSound: return "Review and merge the selected soundtrack with images into one MP4 video";
    case MergeSelectionMix::mixed: return "Review and arrange the selected media in displayed order";
    }
    // Reached only for a value outside the enumerators; every named mix returns above.
    return {};
}

std::string trashHelpText(std::int64_t fileCount, std::int64_t folderCount) {
    // One folder is enough to change the text, whatever the number of files, so this test has to
    // come before the file counts.
    if (folderCount > 0) return "Show folders in the file manager to delete them there";
    if (fileCount == 1) return "Move selected file to Trash";
    return "Move " + std::to_string(fileCount) + " selected files to Trash";
}

BrowserSelectionBar browserSelectionBar(const BrowserSelectionSnapshot& s) {
    const auto folders = std::count_if(s.selectedItems.begin(), s.selectedItems.end(),
                                       [](const FileItem& item) { return item.isDirectory; });
    // Converted to signed before subtracting, to match the signed count. Three items with one
    // folder leave 2 files. The focused item plays no part in either number.
    const std::int64_t files = static_cast<std::int64_t>(s.selectedItems.size()) - folders;

    BrowserSelectionBar bar;
    bar.title = selectionBarTitle(s.selectedItems.size());
    bar.detail = selectionBarDetail(files, folders, s.totalSize);
    // Open follows the focused item, not the selection, so it can be disabled while several items
    // are selected.
    bar.open = {"Open", BrowserSelectionBarID::open, s.focusedItem.has_value(),
                s.focusedItem ? "Open " + s.focusedItem->displayName : "Choose an active item to open"};
    bar.transcribe = {"Transcribe Once", BrowserSelectionBarID::transcribeOnce, s.hasTranscribableItems,
                      "Transcribe selected video and audio without turning on folder automation"};

    bar.mix = mergeSelectionMix(s.selectedItems);
    // Points into bar.mix, so it is taken after the assignment and bar.mix must not be assigned
    // again while it is in use. Null means the merge is possible; otherwise the refusal's message
    // becomes the help of both merge buttons and disables them.
    const auto* refusal = std::get_if<MergeSelectionError>(&bar.mix);
    const std::string mergeHelp = refusal ? refusal->message() : mergeHelpText(std::get<MergeSelectionMix>(bar.mix));
    bar.merge = {"Merge\u2026", InteractionID::Browser::mergeSelectedVideos, refusal == nullptr, mergeHelp};
    bar.mergeAsk = {"Merge and Choose Destination\u2026", BrowserSelectionBarID::mergeChooseDestination,
                    refusal == nullptr, mergeHelp};
    // The message alone switches the slot. The two merge buttons above are filled in either way.
    if (s.mergePreparationMessage) {
        bar.mergeSlot = BrowserSelectionBar::MergeSlot::preparation;
        bar.preparationMessage = *s.mergePreparationMessage;
    }
    bar.cancelPreparation = {"Cancel", BrowserSelectionBarID::cancelMergePreparation, true, "Stop preparing the merge"};

    bar.trash = {"Move to Trash", BrowserSelectionBarID::moveToTrash, s.canRequestBatchMoveToTrash,
                 trashHelpText(files, folders)};
    bar.clear = {"Clear", BrowserSelectionBarID::clear, true, "Clear"};
    return bar;
}

const char* rawValue(BrowserSelectionAction action) {
    for (const auto& [value, name] : kSelectionActionNames)
        if (value == action) return name;
    // An action missing from the table gives an empty string, not null.
    return "";
}

std::optional<BrowserSelectionAction> browserSelectionActionFromRaw(std::string_view raw) {
    // The match is exact, case included: "merge-ask" is found, "Merge-Ask" is not.
    for (const auto& [value, name] : kSelectionActionNames)
        if (raw == name) return value;
    return std::nullopt;
}

// An action whose condition fails does nothing, except a refused merge, which reports its reason.
void performBrowserSelectionAction(const BrowserSelectionSnapshot& s, BrowserSelectionAction action, bool alt,
                                   BrowserBarCalls& calls) {
    switch (action) {
    case BrowserSelectionAction::open:
        if (s.focusedItem) calls.activateSelectedItem();
        return;
    case BrowserSelectionAction::transcribe:
        if (s.hasTranscribableItems) calls.transcribeItems(selectedOrFocusedOf(s));
        return;
    case BrowserSelectionAction::merge:
    case BrowserSelectionAction::mergeAsk: {
        // Comes before the mix check, so a second request during a preparation is dropped without
        // an error message.
        if (s.isPreparingMerge) return;
        const auto mix = mergeSelectionMix(s.selectedItems);
        if (const auto* refusal = std::get_if<MergeSelectionError>(&mix)) {
            calls.setLastErrorMessage(refusal->message());
            return;
        }
        // Holding alt with merge and choosing mergeAsk pass the same true flag; only a plain merge
        // passes false.
        calls.prepareMerge(s.selectedItems, alt || action == BrowserSelectionAction::mergeAsk);
        return;
    }
    case BrowserSelectionAction::cancelMerge:
        // Either sign of a running preparation is enough, so cancelling works even while there is
        // no message yet.
        if (s.mergePreparationMessage || s.isPreparingMerge) calls.cancelMergePreparation();
        return;
    case BrowserSelectionAction::trash:
        if (s.canRequestBatchMoveToTrash) calls.requestBatchMoveToTrash();
        return;
    case BrowserSelectionAction::clear: calls.clearSelection(); return;
    }
}

}  // namespace tovrin
