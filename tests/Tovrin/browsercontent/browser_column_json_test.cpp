// The snapshot's JSON form: what the tool prints, the changed members of an
// action, and the refusals of a malformed snapshot.
#include "Tovrin/browsercontent/browser_column_json.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The snapshot sets a failure, a running load and a transfer at once, because the content, the
// pill and the transfer slot are worked out side by side and one must not suppress another. The
// failed folder is the current folder, which is why the first button is the plain retry rather
// than a way back to another folder.
TEST(BrowserColumnJson, PrintsWhatTheColumnShows) {
    const Json shown = encodeBrowserColumn(decodeBrowserColumnSnapshot(json::parse(R"({
        "currentFolder": "/media/Clips", "filteredCount": 0,
        "folderLoadFailure": {"folderURL": "/media/Clips", "kind": "permissionDenied"},
        "isLoadingFolder": true, "pendingFolderURL": "/media/Clips",
        "fileTransfer": {"operation": "move", "destinationDirectory": "/media/Archive", "totalItems": 2,
                         "totalBytes": 0, "phase": "transferring"},
        "reduceMotion": true})")));
    EXPECT_EQ(shown["content"], "folderFailure");
    EXPECT_EQ(shown["pill"]["identifier"], "browser.folder-loading");
    EXPECT_EQ(shown["pill"]["text"], "Opening Clips\u2026");
    EXPECT_EQ(shown["pill"]["button"]["action"], "cancel-folder-load");
    EXPECT_EQ(shown["stateView"]["title"], "Folder Access Needed");
    EXPECT_EQ(shown["stateView"]["buttons"][0]["identifier"], "browser.folder-unavailable.retry");
    EXPECT_EQ(shown["stateView"]["buttons"][1]["title"], "Restore Access\u2026");
    // Select All is not claimed here because the failure stands in place of a listing and there is
    // nothing listed either.
    EXPECT_EQ(shown["selectAllClaimed"], false);
    EXPECT_EQ(shown["transferSlot"]["kind"], "strip");
    EXPECT_EQ(shown["transferSlot"]["title"], "Moving items");
    // A total of 0 bytes gives no fraction to draw, so a transfer in this phase reports an
    // indeterminate bar.
    EXPECT_EQ(shown["transferSlot"]["progress"], "indeterminate");
    EXPECT_EQ(shown["transferSlot"]["button"]["identifier"], "browser.file-transfer.cancel");
    EXPECT_EQ(shown["animation"]["occlusion"], "none");
}

// An action is checked by its difference from the snapshot it started from. A member the action
// clears is reported as null, and an action that does not apply gives an empty object rather than
// an error.
TEST(BrowserColumnJson, ActionsReportTheChangedMembers) {
    struct Case {
        const char* snapshot;
        BrowserColumnAction action;
        Json changed;
    };
    // The two dismissTransfer cases differ only in phase: a transfer still preparing stays, so
    // nothing is reported, while a failed one is removed and comes out as null.
    const std::vector<Case> cases = {
        {R"({"filteredItems": ["/a/1", "/a/2"]})", BrowserColumnAction::selectAll,
         {{"selectedItemIDs", {"/a/1", "/a/2"}}, {"selectedItemID", "/a/1"}, {"selectionAnchorID", "/a/1"},
          {"selectedItemCount", 2}}},
        {R"({"filteredItems": []})", BrowserColumnAction::selectAll, Json::object()},
        {R"({"filteredCount": 2, "lastErrorMessage": "x"})", BrowserColumnAction::dismissError,
         {{"lastErrorMessage", nullptr}}},
        {R"({"fileTransfer": {"destinationDirectory": "/d", "phase": "preparing"}})", BrowserColumnAction::dismissTransfer,
         Json::object()},
        {R"({"fileTransfer": {"destinationDirectory": "/d", "phase": "failed"}})", BrowserColumnAction::dismissTransfer,
         {{"fileTransfer", nullptr}}},
    };
    for (const auto& c : cases) {
        const BrowserColumnSnapshot before = decodeBrowserColumnSnapshot(json::parse(c.snapshot));
        // The action returns a new snapshot and leaves its input as it was, so both states are at
        // hand to compare.
        EXPECT_EQ(browserColumnChanges(before, applyBrowserColumnAction(before, c.action)), c.changed) << c.snapshot;
    }
    // This case stands outside the table because only the phase inside the reported transfer is
    // compared, not the whole changed object.
    const auto running = decodeBrowserColumnSnapshot(
        json::parse(R"({"fileTransfer": {"destinationDirectory": "/d", "phase": "transferring"}})"));
    const Json changed = browserColumnChanges(running, applyBrowserColumnAction(running, BrowserColumnAction::cancelTransfer));
    EXPECT_EQ(changed["fileTransfer"]["phase"], "cancelling");
}

// Decoding is strict: a misspelt member, an unknown value or a wrong type is refused instead of
// being ignored or replaced by a default, in nested objects as well as at the top level.
TEST(BrowserColumnJson, RefusesMalformedSnapshots) {
    // The second string only labels a failing case; the exception's own wording is not compared. A
    // count and a list of items are two ways to describe the listing, so giving both is refused.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[]", "not an object"},
        {R"({"serachText": "x"})", "unknown member"},
        {R"({"searchScope": "everything"})", "unknown value"},
        {R"({"viewerMode": "cinema"})", "unknown value"},
        {R"({"isLoadingFolder": "yes"})", "wrong type"},
        {R"({"filteredCount": -1})", "negative"},
        {R"({"filteredCount": 1, "filteredItems": []})", "both"},
        {R"({"filteredItems": [1]})", "non-string"},
        {R"({"folderLoadFailure": {"kind": "permissionDenied"}})", "no folder"},
        {R"({"folderLoadFailure": {"folderURL": "/a", "kind": "lost"}})", "unknown kind"},
        {R"({"fileTransfer": {"destinationDirectory": "/d", "phase": "paused"}})", "unknown phase"},
        {R"({"fileTransfer": {"destinationDirectory": "/d", "operation": "link"}})", "unknown operation"},
        {R"({"visualSearch": {"isSearching": true, "extra": 1}})", "unknown nested member"},
    };
    // Every text here is well-formed JSON, so the refusal comes from decoding the snapshot and not
    // from parsing the text.
    for (const auto& [text, why] : cases)
        EXPECT_THROW(decodeBrowserColumnSnapshot(json::parse(text)), json::DecodingError) << why << ": " << text;
}

}  // namespace
}  // namespace tovrin
