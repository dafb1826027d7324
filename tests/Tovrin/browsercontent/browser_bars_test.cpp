// The selection action bar and the tag filter bar as plain functions:
// selections to texts, flags and help texts in one table, the merge slot,
// the actions' calls (Alt, the menu, refusals, disabled actions), the tag
// bar's summary, counts, chips and its Escape sequence.
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/browsercontent/browser_selection_bar.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"

#include "tests/support/recording_browser_bar_calls.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The directory flag follows from the kind, so a folder item cannot contradict itself. Passing
// nullopt makes an unsized item; left out, the size is 1000 bytes, which is why two default items
// read 2.0 kB.
FileItem item(const char* name, MediaKind kind, std::optional<std::int64_t> size = 1000) {
    FileItem made = FileItem::placeholder(std::filesystem::path("/m/Harbour") / name, name, kind == MediaKind::folder, kind,
                                          false, std::nullopt);
    made.fileSize = size;
    return made;
}

// As the state derives them: the size only when every item has one, video
// or audio among them, the batch move for more than one item.
BrowserSelectionSnapshot selection(std::vector<FileItem> items, bool focusFirst = true) {
    BrowserSelectionSnapshot s;
    s.selectedItems = std::move(items);
    if (focusFirst && !s.selectedItems.empty()) s.focusedItem = s.selectedItems.front();
    std::int64_t total = 0;
    // Starts false for an empty selection, so no items give no size at all instead of a total of
    // 0, and the detail can read "No action available".
    bool sized = !s.selectedItems.empty();
    for (const FileItem& i : s.selectedItems) {
        // One item without a size clears the flag for good, though the sum goes on. Folders of
        // nullopt and 1000 therefore end with no total, and the bar shows "2 folders" with no
        // size.
        sized = sized && i.fileSize.has_value();
        total += i.fileSize.value_or(0);
        s.hasTranscribableItems = s.hasTranscribableItems || i.mediaKind == MediaKind::video || i.mediaKind == MediaKind::audio;
    }
    if (sized) s.totalSize = total;
    // This is what disables the trash for a single file: one video gives 1 > 1, which is false.
    s.canRequestBatchMoveToTrash = s.selectedItems.size() > 1;
    return s;
}

// Each row gives a selection and the bar it must produce. The merge help depends on the mix:
// videos alone are combined, audio alone becomes one M4A, images with one audio file become an
// MP4, while images alone or videos with audio are arranged. A folder or a document among the
// items turns the help into the reason for the refusal.
TEST(BrowserSelectionBar, SelectionsGiveTheirTextsFlagsAndHelp) {
    // Shared by the rows for images alone and for videos with audio.
    const std::string arrange = "Review and arrange the selected media in displayed order";
    const struct Case {
        const char* name;
        BrowserSelectionSnapshot snapshot;
        std::string title, detail;
        // The flags vary separately: with two videos and nothing focused only open is disabled,
        // and a document among videos stops the merge but not the transcription.
        bool open, transcribe, merge, trash;
        std::string openHelp, mergeHelp, trashHelp;
    } cases[] = {
        {"one video", selection({item("Ferry.mp4", MediaKind::video, 4'100'000)}), "1 item selected",
         "1 file \u00B7 4.1 MB", true, true, true, false, "Open Ferry.mp4",
         "Review and combine the selected complete videos in displayed order", "Move selected file to Trash"},
        {"two audio files", selection({item("a.wav", MediaKind::audio), item("b.m4a", MediaKind::audio)}),
         "2 items selected", "2 files \u00B7 2.0 kB", true, true, true, true, "Open a.wav",
         "Review and merge the selected audio files into one M4A with a chapter for each file",
         "Move 2 selected files to Trash"},
        {"images alone", selection({item("a.png", MediaKind::image), item("b.jpg", MediaKind::image)}),
         "2 items selected", "2 files \u00B7 2.0 kB", true, false, true, true, "Open a.png", arrange,
         "Move 2 selected files to Trash"},
        {"images with one audio file",
         selection({item("a.png", MediaKind::image), item("b.wav", MediaKind::audio)}), "2 items selected",
         "2 files \u00B7 2.0 kB", true, true, true, true, "Open a.png",
         "Review and merge the selected soundtrack with images into one MP4 video", "Move 2 selected files to Trash"},
        {"videos with audio", selection({item("a.mp4", MediaKind::video), item("b.wav", MediaKind::audio)}),
         "2 items selected", "2 files \u00B7 2.0 kB", true, true, true, true, "Open a.mp4", arrange,
         "Move 2 selected files to Trash"},
        {"only folders, one unsized",
         selection({item("Day one", MediaKind::folder, std::nullopt), item("Day two", MediaKind::folder)}),
         "2 items selected", "2 folders", true, false, false, true, "Open Day one",
         "Select files only; folders cannot be merged.", "Show folders in the file manager to delete them there"},
        {"a document among videos",
         selection({item("a.mp4", MediaKind::video), item("Notes.md", MediaKind::document, std::nullopt)}),
         "2 items selected", "2 files", true, true, false, true, "Open a.mp4",
         "Select videos, audio files, or images; documents and other files cannot be merged.",
         "Move 2 selected files to Trash"},
        {"a file and a folder", selection({item("a.mp4", MediaKind::video), item("Day", MediaKind::folder)}),
         "2 items selected", "1 file \u00B7 1 folder \u00B7 2.0 kB", true, true, false, true, "Open a.mp4",
         "Select files only; folders cannot be merged.", "Show folders in the file manager to delete them there"},
        {"selected but nothing focused",
         selection({item("a.mp4", MediaKind::video), item("b.mp4", MediaKind::video)}, false), "2 items selected",
         "2 files \u00B7 2.0 kB", false, true, true, true, "Choose an active item to open",
         "Review and combine the selected complete videos in displayed order", "Move 2 selected files to Trash"},
        {"nothing", selection({}), "0 items selected", "No action available", false, false, false, false,
         "Choose an active item to open", "Select at least one video, audio file, or image to arrange.",
         "Move 0 selected files to Trash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserSelectionBar bar = browserSelectionBar(c.snapshot);
        EXPECT_EQ(bar.title, c.title);
        EXPECT_EQ(bar.detail, c.detail);
        EXPECT_EQ(bar.open.enabled, c.open);
        EXPECT_EQ(bar.open.help, c.openHelp);
        EXPECT_EQ(bar.transcribe.enabled, c.transcribe);
        // This help is fixed: it reads the same whether the action is enabled or not.
        EXPECT_EQ(bar.transcribe.help, "Transcribe selected video and audio without turning on folder automation");
        EXPECT_EQ(bar.merge.enabled, c.merge);
        // The asking variant has no rule of its own here and follows the merge button.
        EXPECT_EQ(bar.mergeAsk.enabled, c.merge);
        EXPECT_EQ(bar.merge.help, c.mergeHelp);
        // The identifier says videos for audio, images and folders as well; it is one fixed name
        // for the button, whatever is selected.
        EXPECT_EQ(bar.merge.identifier, "browser.merge-selected-videos");
        EXPECT_EQ(bar.trash.enabled, c.trash);
        EXPECT_EQ(bar.trash.help, c.trashHelp);
        EXPECT_EQ(bar.mergeSlot, BrowserSelectionBar::MergeSlot::button);
    }
}

TEST(BrowserSelectionBar, DetailPartsAndTheirAbsence) {
    // The arguments are files, folders and total size. A count of 0 drops its part and nullopt
    // drops the size, but a size of 0 is a known value and is printed. The fallback text appears
    // only when no part is left.
    EXPECT_EQ(selectionBarDetail(0, 0, std::nullopt), "No action available");
    EXPECT_EQ(selectionBarDetail(0, 0, 0), formatByteCount(0)) << "a known size alone still reads";
    EXPECT_EQ(selectionBarDetail(1, 1, std::nullopt), "1 file \u00B7 1 folder");
    EXPECT_EQ(selectionBarDetail(3, 2, 4'100'000), "3 files \u00B7 2 folders \u00B7 4.1 MB");
}

TEST(BrowserSelectionBar, APendingTrashDisablesMoveToTrash) {
    // Two files would allow the move, so the flag cleared next is the only thing that disables it.
    BrowserSelectionSnapshot s = selection({item("a.mp4", MediaKind::video), item("b.mp4", MediaKind::video)});
    s.canRequestBatchMoveToTrash = false;  // a confirmation pending, or a move running
    EXPECT_FALSE(browserSelectionBar(s).trash.enabled);
    std::vector<Json> calls;
    test::RecordingBrowserBarCalls recorder(calls);
    // Performing the action checks the permission again and does not count on the button being
    // disabled, so a click that comes late makes no call.
    performBrowserSelectionAction(s, BrowserSelectionAction::trash, false, recorder);
    EXPECT_TRUE(calls.empty());
}

TEST(BrowserSelectionBar, APreparationTakesTheMergeSlotEvenForOneItem) {
    BrowserSelectionSnapshot s = selection({item("a.mp4", MediaKind::video)});
    // The slot depends on the preparation and not on how many items are selected; one video
    // without this message and flag has the button, as the first row of the table above shows.
    s.mergePreparationMessage = "Measuring 1 file\u2026";
    s.isPreparingMerge = true;
    const BrowserSelectionBar bar = browserSelectionBar(s);
    EXPECT_EQ(bar.mergeSlot, BrowserSelectionBar::MergeSlot::preparation);
    EXPECT_EQ(bar.preparationMessage, "Measuring 1 file\u2026");
    EXPECT_TRUE(bar.cancelPreparation.enabled);
}

TEST(BrowserSelectionBar, ActionsCallTheStateOnlyWhenTheyMay) {
    const auto videos = selection({item("a.mp4", MediaKind::video), item("b.mp4", MediaKind::video)});
    const auto folders = selection({item("Day", MediaKind::folder), item("Night", MediaKind::folder)});
    // Copies videos, so the rows for merging with Alt and for merging while preparing differ only
    // in the preparation.
    auto preparing = videos;
    preparing.isPreparingMerge = true;
    preparing.mergePreparationMessage = "Measuring 2 files\u2026";
    auto unfocusedDocument = selection({item("Notes.md", MediaKind::document)}, false);
    // An empty selection with a focused item: transcribing falls back to that item. The flag is
    // set by hand because the helper derives it from the selected items, of which there are none.
    auto focusedAudioOnly = selection({});
    focusedAudioOnly.focusedItem = item("Tone.wav", MediaKind::audio);
    focusedAudioOnly.hasTranscribableItems = true;

    const struct Case {
        const char* name;
        BrowserSelectionSnapshot snapshot;
        BrowserSelectionAction action;
        bool alt;
        // The expected calls in order; an empty list means that the action must do nothing.
        std::vector<Json> calls;
    } cases[] = {
        {"open", videos, BrowserSelectionAction::open, false, {{{"call", "activateSelectedItem"}}}},
        {"open without focus", unfocusedDocument, BrowserSelectionAction::open, false, {}},
        {"transcribe the selection", videos, BrowserSelectionAction::transcribe, false,
         {{{"call", "transcribeItems"}, {"items", {"a.mp4", "b.mp4"}}}}},
        {"transcribe the focused item", focusedAudioOnly, BrowserSelectionAction::transcribe, false,
         {{{"call", "transcribeItems"}, {"items", {"Tone.wav"}}}}},
        {"transcribe a document", unfocusedDocument, BrowserSelectionAction::transcribe, false, {}},
        {"merge", videos, BrowserSelectionAction::merge, false,
         {{{"call", "prepareMerge"}, {"items", {"a.mp4", "b.mp4"}}, {"forceAsk", false}}}},
        {"merge with Alt", videos, BrowserSelectionAction::merge, true,
         {{{"call", "prepareMerge"}, {"items", {"a.mp4", "b.mp4"}}, {"forceAsk", true}}}},
        {"merge from the menu", videos, BrowserSelectionAction::mergeAsk, false,
         {{{"call", "prepareMerge"}, {"items", {"a.mp4", "b.mp4"}}, {"forceAsk", true}}}},
        {"merge while preparing", preparing, BrowserSelectionAction::merge, true, {}},
        {"merge refused", folders, BrowserSelectionAction::merge, false,
         {{{"call", "setLastErrorMessage"}, {"message", "Select files only; folders cannot be merged."}}}},
        {"cancel the preparation", preparing, BrowserSelectionAction::cancelMerge, false,
         {{{"call", "cancelMergePreparation"}}}},
        {"cancel with nothing to cancel", videos, BrowserSelectionAction::cancelMerge, false, {}},
        {"trash", folders, BrowserSelectionAction::trash, false, {{{"call", "requestBatchMoveToTrash"}}}},
        {"clear", videos, BrowserSelectionAction::clear, false, {{{"call", "clearSelection"}}}},
    };
    // Alt on the merge action and mergeAsk without Alt end in the same call, with forceAsk true. A
    // refused merge is not silent: it makes one call that sets the error message. While a
    // preparation runs, a further merge makes no call, so the bar cannot start a second one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Json> calls;
        // The recorder writes into calls, so the list is made afresh for each case and declared
        // first.
        test::RecordingBrowserBarCalls recorder(calls);
        performBrowserSelectionAction(c.snapshot, c.action, c.alt, recorder);
        // Compared as whole JSON arrays, so an extra, missing or reordered call fails as much as a
        // wrong argument.
        EXPECT_EQ(Json(calls), Json(c.calls));
    }
}

TEST(BrowserSelectionBar, ActionNamesRoundTrip) {
    for (auto action : {BrowserSelectionAction::open, BrowserSelectionAction::transcribe, BrowserSelectionAction::merge,
                        BrowserSelectionAction::mergeAsk, BrowserSelectionAction::cancelMerge,
                        BrowserSelectionAction::trash, BrowserSelectionAction::clear})
        EXPECT_EQ(browserSelectionActionFromRaw(rawValue(action)), action);
    // Names are matched with their case, and one that does not match gives nullopt, not a default
    // action.
    EXPECT_EQ(browserSelectionActionFromRaw("Merge"), std::nullopt);
}

// ---- The tag filter bar

BrowserTagFilterSnapshot tagged(std::vector<std::string> names) {
    BrowserTagFilterSnapshot s;
    // Each entry gets a random id of its own, so tags with equal names stay distinct, as in the
    // summary table, where one name is repeated.
    for (const std::string& name : names) s.entries.emplace_back(Uuid::random(), name);
    return s;
}

TEST(BrowserTagFilterBar, SummaryCountAndPickerFollowTheFilter) {
    const struct Case {
        const char* name;
        // The number of tags picks the ending: one gives "tagged", two or three give "tagged any
        // of".
        std::size_t tags;
        bool moments;
        bool canShowMoments;
        std::int64_t files;
        std::string summary;
        // nullopt for Moments: filteredCount is 4 in those rows, yet the bar must not show a count
        // of files beside Moments.
        std::optional<std::string> fileCount;
    } cases[] = {
        {"one tag, one file", 1, false, true, 1, "Showing files tagged", "1 file"},
        {"two tags, no file", 2, false, false, 0, "Showing files tagged any of", "0 files"},
        {"three tags, many files", 3, false, true, 12, "Showing files tagged any of", "12 files"},
        {"Moments of one tag", 1, true, true, 4, "Showing Moments tagged", std::nullopt},
        {"Moments of two tags", 2, true, true, 4, "Showing Moments tagged any of", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserTagFilterSnapshot s = tagged(std::vector<std::string>(c.tags, "Tag"));
        s.isTagMomentsSearchActive = c.moments;
        s.canShowTaggedMoments = c.canShowMoments;
        s.filteredCount = c.files;
        const BrowserTagFilterBar bar = browserTagFilterBar(s);
        EXPECT_EQ(bar.summary, c.summary);
        EXPECT_EQ(bar.fileCount, c.fileCount);
        // Whether the picker is offered and which side it shows come from separate flags.
        EXPECT_EQ(bar.showsPicker, c.canShowMoments);
        EXPECT_EQ(bar.pickerShowsMoments, c.moments);
        EXPECT_EQ(bar.chips.size(), c.tags);
    }
}

TEST(BrowserTagFilterBar, ChipsKeepFilterOrderAndNameTheirRemoval) {
    BrowserTagFilterSnapshot s = tagged({"Road Trip", "\u00C9T\u00C9", "ferry"});
    const BrowserTagFilterBar bar = browserTagFilterBar(s);
    ASSERT_EQ(bar.chips.size(), 3U);
    EXPECT_EQ(bar.chips[0].identifier, "browser.tagFilter.road trip") << "lower-cased, spaces kept";
    EXPECT_EQ(bar.chips[1].identifier, "browser.tagFilter.\u00E9t\u00E9") << "beyond ASCII too";
    EXPECT_EQ(bar.chips[2].identifier, "browser.tagFilter.ferry");
    EXPECT_EQ(bar.chips[0].removeLabel, "Stop filtering by Road Trip");
    // The chip carries the id of its own entry, so a removal can go by id and not by the
    // lower-cased name.
    EXPECT_EQ(bar.chips[1].tagID, s.entries[1].first);
}

TEST(BrowserTagFilterBar, PickerAndChipActionsCallOperations) {
    BrowserTagFilterSnapshot files = tagged({"Road Trip"});
    files.canShowTaggedMoments = true;
    // Copied from files, so both snapshots hold the same tag under the same id.
    BrowserTagFilterSnapshot moments = files;
    moments.isTagMomentsSearchActive = true;
    BrowserTagFilterSnapshot noMedia = tagged({"Road Trip"});
    const Uuid inFilter = files.entries[0].first;
    // A removal reaches the recorder as a toggle, and toggling an id that is not in the filter
    // would add it. So an id from elsewhere has to be ignored.
    const Uuid elsewhere = Uuid::random();
    const struct Case {
        const char* name;
        BrowserTagFilterSnapshot snapshot;
        BrowserTagFilterAction action;
        std::optional<Uuid> tag;
        std::vector<Json> calls;
    } cases[] = {
        {"Moments chosen", files, BrowserTagFilterAction::showMoments, std::nullopt, {{{"call", "showTaggedMoments"}}}},
        {"Moments again", moments, BrowserTagFilterAction::showMoments, std::nullopt, {}},
        {"Moments without tagged media", noMedia, BrowserTagFilterAction::showMoments, std::nullopt, {}},
        {"Files chosen", moments, BrowserTagFilterAction::showFiles, std::nullopt, {{{"call", "showTaggedFiles"}}}},
        {"Files again", files, BrowserTagFilterAction::showFiles, std::nullopt, {}},
        {"a chip removed", files, BrowserTagFilterAction::removeTag, inFilter,
         {{{"call", "toggleBrowserTagFilter"}, {"tag", inFilter.string()}}}},
        {"a tag outside the filter is never added", files, BrowserTagFilterAction::removeTag, elsewhere, {}},
        {"Clear Filter", moments, BrowserTagFilterAction::clear, std::nullopt, {{{"call", "clearTagFilter"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Json> calls;
        test::RecordingBrowserBarCalls recorder(calls);
        // Choosing the side that is already shown makes no call, and neither does choosing Moments
        // when canShowTaggedMoments is false.
        performBrowserTagFilterAction(c.snapshot, c.action, c.tag, recorder);
        EXPECT_EQ(Json(calls), Json(c.calls));
    }
}

// The rows show an order of precedence. Several selected items come first, even with a filter; a
// single one does not count, so 1 goes straight to the filter. A transcript search lets Escape
// through, unless it is the tagged Moments with no match selected, where the filter is cleared. A
// Moment Watch lets the key through although a tag is set.
TEST(BrowserTagFilterBar, EscapeClearsSeveralSelectedFirstThenTheFilter) {
    const struct Case {
        const char* name;
        std::int64_t selected;
        bool moments, transcriptQuery, matchSelected, watch, filtered;
        EscapeKeyAction action;
    } cases[] = {
        {"two selected", 2, false, false, false, false, true, EscapeKeyAction::clearItemSelection},
        {"one selected", 1, false, false, false, false, true, EscapeKeyAction::clearFilter},
        {"no filter", 0, false, false, false, false, false, EscapeKeyAction::passThrough},
        {"a transcript search shows", 0, false, true, false, false, true, EscapeKeyAction::passThrough},
        {"tagged Moments, none selected", 0, true, true, false, false, true, EscapeKeyAction::clearFilter},
        {"tagged Moments, a match selected", 0, true, true, true, false, true, EscapeKeyAction::passThrough},
        {"a Moment Watch", 0, false, false, false, true, true, EscapeKeyAction::passThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A snapshot without entries is what having no filter means here; the other flags are then
        // set on top of either one.
        BrowserTagFilterSnapshot s = c.filtered ? tagged({"Road Trip"}) : tagged({});
        s.selectedItemCount = c.selected;
        s.isTagMomentsSearchActive = c.moments;
        s.showsTranscriptQuery = c.transcriptQuery;
        s.hasMatchSelection = c.matchSelected;
        s.isMomentWatchDestination = c.watch;
        EXPECT_EQ(browserTagFilterEscape(s), c.action) << escapeKeyActionName(browserTagFilterEscape(s));
    }
}

}  // namespace
}  // namespace tovrin
