// The browser column's rules as tables of snapshots: content precedence,
// the one pill, the insets, Select All, the folder and empty states, and the
// transfer slot.
#include "Tovrin/browsercontent/browser_column.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Snapshot = BrowserColumnSnapshot;
using Edit = std::function<void(Snapshot&)>;

// The starting point for most tests: a folder with clip-0.mov, clip-1.mov and so on, and nothing
// else going on. The folder's own count is kept equal to the number listed, so nothing counts as
// hidden; with a count of 0 it reads as an empty folder, not as a filter without matches.
Snapshot listing(int count = 2) {
    Snapshot s;
    s.currentFolder = "/media/Clips";
    for (int i = 0; i < count; ++i) s.filteredItems.push_back(s.currentFolder / ("clip-" + std::to_string(i) + ".mov"));
    s.folderSnapshotCount = count;
    return s;
}

// The detail text is "denied" for every kind, so tests compare descriptions with message() instead
// of spelling them out.
FolderLoadFailure failure(FolderLoadFailureKind kind, std::string folder = "/media/Clips") {
    return FolderLoadFailure{folder, kind, "denied"};
}

// The fixed counts 3 and 7 are the ones the summary pill prints as "3 of 7 visual assets indexed".
Snapshot::VisualSearch visual(bool searching, bool completed, std::optional<std::string> error = std::nullopt) {
    return {searching, completed, 3, 7, std::move(error)};
}

// The edit changes only what the case is about; whatever it leaves alone keeps the value from
// listing().
struct ContentCase {
    const char* name;
    Edit edit;
    BrowserContent expected;
};

// The order is watch results, transcript results, the folder failure, an error with nothing
// listed, the empty state, and last the listing in the chosen mode. Cases that set several
// conditions at once pin that order, so moving a check in browserContent shows up here by name.
TEST(BrowserColumnContent, FirstMatchWins) {
    const std::vector<ContentCase> cases = {
        {"listing by mode", [](Snapshot&) {}, BrowserContent::table},
        {"grid", [](Snapshot& s) { s.browserMode = BrowserMode::grid; }, BrowserContent::grid},
        {"gallery", [](Snapshot& s) { s.browserMode = BrowserMode::gallery; }, BrowserContent::gallery},
        {"watch over failure and error",
         [](Snapshot& s) {
             // Four conditions hold together, and the watch must win over the failure, the error
             // and the unified search.
             s.isMomentWatchDestination = true;
             s.folderLoadFailure = failure(FolderLoadFailureKind::unavailable);
             s.lastErrorMessage = "x";
             s.isUnifiedSearchActive = true;
         },
         BrowserContent::momentWatchResults},
        {"unified search over a failure",
         [](Snapshot& s) {
             s.isUnifiedSearchActive = true;
             s.folderLoadFailure = failure(FolderLoadFailureKind::unavailable);
         },
         BrowserContent::transcriptSearchResults},
        {"transcript scope with a completed query",
         [](Snapshot& s) {
             // The scope alone is not enough: results replace the listing only after a query has
             // completed. The case below with the scope and no completed query still expects the
             // table.
             s.searchScope = SearchScope::transcripts;
             s.hasCompletedTranscriptQuery = true;
         },
         BrowserContent::transcriptSearchResults},
        {"tag query with a completed query",
         [](Snapshot& s) {
             // A tag query reaches the transcript results without the transcripts scope, but it
             // needs the completed query just the same.
             s.isTagQuerySearch = true;
             s.hasCompletedTranscriptQuery = true;
         },
         BrowserContent::transcriptSearchResults},
        {"transcript scope without a completed query lists",
         [](Snapshot& s) { s.searchScope = SearchScope::transcripts; }, BrowserContent::table},
        {"failure over error",
         [](Snapshot& s) {
             // The items are cleared so that the error would qualify for the full state too;
             // otherwise the case would not show that the failure goes first.
             s.folderLoadFailure = failure(FolderLoadFailureKind::permissionDenied);
             s.lastErrorMessage = "x";
             s.filteredItems.clear();
         },
         BrowserContent::folderFailure},
        {"error with nothing listed",
         [](Snapshot& s) {
             s.lastErrorMessage = "x";
             s.filteredItems.clear();
         },
         BrowserContent::folderError},
        {"error over a listing keeps the listing", [](Snapshot& s) { s.lastErrorMessage = "x"; }, BrowserContent::table},
        {"empty and idle", [](Snapshot& s) { s.filteredItems.clear(); }, BrowserContent::emptyState},
        {"empty while loading lists under the pill",
         [](Snapshot& s) {
             // With no items and a load running, the empty state would be premature, so the
             // listing stays in place and the pill reports the load.
             s.filteredItems.clear();
             s.isLoadingFolder = true;
         },
         BrowserContent::table},
    };
    for (const auto& c : cases) {
        // A fresh listing per case keeps one edit from leaking into the next.
        Snapshot s = listing();
        c.edit(s);
        EXPECT_EQ(browserContent(s), c.expected) << c.name;
    }
}

// The kind, identifier, text and code are all compared, so a case expecting no pill also requires
// the strings to be empty.
struct PillCase {
    const char* name;
    Edit edit;
    BrowserStatusPill::Kind kind;
    std::string identifier;
    std::string text;
    std::string code = "";  // an error's support code, shown apart
};

// A folder the column failed to open, and the notice of it.
FolderLoadFailure lockedFolder() { return failure(FolderLoadFailureKind::permissionDenied, "/media/Clips/locked"); }
// Ends in the blank line and "Code:" line that the pill splits off. Its body is the failure's own
// message, so the notice can be matched with the failure that the column already shows.
std::string lockedNotice() { return lockedFolder().message() + "\n\nCode: TVR-FIL-0002"; }

// The order is opening, unavailable restoration, visual search, then the action error. An error
// gets a pill only where the column does not already show it as its content.
TEST(BrowserColumnPill, AtMostOneByOrder) {
    using Kind = BrowserStatusPill::Kind;
    const std::vector<PillCase> cases = {
        {"nothing", [](Snapshot&) {}, Kind::none, "", ""},
        {"opening names the pending folder",
         [](Snapshot& s) {
             // The restoration notice is set as well and must wait until the load ends. The pill
             // names the last component of the pending folder, so "/media/Field Notes" becomes
             // "Field Notes".
             s.isLoadingFolder = true;
             s.pendingFolderURL = "/media/Field Notes";
             s.unavailableRestorationURL = "/media/Gone";
         },
         Kind::opening, "browser.folder-loading", "Opening Field Notes\u2026"},
        {"opening without a pending folder", [](Snapshot& s) { s.isLoadingFolder = true; }, Kind::opening,
         "browser.folder-loading", "Opening folder\u2026"},
        {"opening over a running visual search",
         [](Snapshot& s) {
             // A load also outranks a visual search in progress, and without a pending folder the
             // text falls back to the generic wording.
             s.isLoadingFolder = true;
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(true, false);
         },
         Kind::opening, "browser.folder-loading", "Opening folder\u2026"},
        {"restoration once loading ends", [](Snapshot& s) { s.unavailableRestorationURL = "/media/Gone/"; },
         Kind::unavailableRestoration, "browser.unavailable-restoration", "\u201CGone\u201D is unavailable"},
        {"visual search running",
         [](Snapshot& s) {
             // All three visual states hold here: running, completed and failed. Running wins, so
             // an error left from an earlier query is not shown during the next one.
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(true, true, "boom");
         },
         Kind::visualSearching, "browser.visual-search.status", "Searching visual media in Clips\u2026"},
        {"visual search error",
         [](Snapshot& s) {
             // The query counts as completed too, so this shows that the error is chosen before
             // the summary.
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true, "Visual Search could not finish this query.");
         },
         Kind::visualSearchError, "browser.visual-search.status", "Visual Search could not finish this query."},
        {"visual search summary",
         [](Snapshot& s) {
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true);
         },
         Kind::visualSearchSummary, "browser.visual-search.status", "3 of 7 visual assets indexed in Clips"},
        {"visual search summary with its hint",
         [](Snapshot& s) {
             // The hint follows the summary after a full stop and a space. The larger counts show
             // that numbers are printed without grouping: 12000, not 12,000.
             s.searchScope = SearchScope::images;
             s.visualSearch = Snapshot::VisualSearch{false, true, 12000, 12345, std::nullopt};
             s.visualSearchHint = "AND, OR, NOT and quotes were read as part of the description";
         },
         Kind::visualSearchSummary, "browser.visual-search.status",
         "12000 of 12345 visual assets indexed in Clips. AND, OR, NOT and quotes were read as part of the description"},
        {"visual fields outside the images scope are ignored",
         [](Snapshot& s) { s.visualSearch = visual(true, true); }, Kind::none, "", ""},
        {"images scope without a controller", [](Snapshot& s) { s.searchScope = SearchScope::images; }, Kind::none, "",
         ""},
        {"action error over a listing", [](Snapshot& s) { s.lastErrorMessage = "Couldn\u2019t move"; }, Kind::actionError,
         "browser.action-error", "Couldn\u2019t move"},
        {"action error over a watch",
         [](Snapshot& s) {
             // Nothing is listed, yet the error still needs a pill, because the watch results fill
             // the column and the full error state never appears.
             s.lastErrorMessage = "x";
             s.filteredItems.clear();
             s.isMomentWatchDestination = true;
         },
         Kind::actionError, "browser.action-error", "x"},
        {"an error with nothing listed is the full state, no pill",
         [](Snapshot& s) {
             // Here the error is the column's content, and a pill would say the same thing twice.
             s.lastErrorMessage = "x";
             s.filteredItems.clear();
         },
         Kind::none, "", ""},
        {"an error's code line stands apart",
         [](Snapshot& s) { s.lastErrorMessage = "Couldn\u2019t move.\n\nCode: TVR-FIL-0003"; }, Kind::actionError,
         "browser.action-error", "Couldn\u2019t move.", "TVR-FIL-0003"},
        {"a code line that is not the last line stays in the text",
         [](Snapshot& s) { s.lastErrorMessage = "A\n\nCode: TVR-FIL-0003\nmore"; }, Kind::actionError,
         "browser.action-error", "A\n\nCode: TVR-FIL-0003\nmore"},
        {"a visual search error's code too",
         [](Snapshot& s) {
             // The code line is split off visual search errors in the same way as off action
             // errors.
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true, "Visual Search could not finish.\n\nCode: TVR-VIS-0001");
         },
         Kind::visualSearchError, "browser.visual-search.status", "Visual Search could not finish.", "TVR-VIS-0001"},
        {"the folder failure the column shows in its place is no pill too",
         [](Snapshot& s) {
             // The column shows the failure in full and the error is only the notice of that same
             // failure, so the pill is dropped. The listing is not empty here: the match with the
             // failure decides, not the item count.
             s.folderLoadFailure = lockedFolder();
             s.lastErrorMessage = lockedNotice();
         },
         Kind::none, "", ""},
        {"another error beside that failure is",
         [](Snapshot& s) {
             // The same failure is showing, but the error is about something else and would be
             // lost without its pill.
             s.folderLoadFailure = lockedFolder();
             s.lastErrorMessage = "Couldn\u2019t move.\n\nCode: TVR-FIL-0003";
         },
         Kind::actionError, "browser.action-error", "Couldn\u2019t move.", "TVR-FIL-0003"},
        {"and so is the failure's once search results show instead",
         [](Snapshot& s) {
             // Unified search results take the place of the failure view, so the notice is no
             // longer a repetition and comes back as a pill, with its code split from the message.
             s.folderLoadFailure = lockedFolder();
             s.lastErrorMessage = lockedNotice();
             s.isUnifiedSearchActive = true;
         },
         Kind::actionError, "browser.action-error", lockedFolder().message(), "TVR-FIL-0002"},
    };
    for (const auto& c : cases) {
        Snapshot s = listing();
        c.edit(s);
        // The pill is worked out from the snapshot alone, so each case needs no setup beyond its
        // edit.
        const BrowserStatusPill pill = browserStatusPill(s);
        EXPECT_EQ(pill.kind, c.kind) << c.name;
        EXPECT_EQ(pill.identifier, c.identifier) << c.name;
        EXPECT_EQ(pill.text, c.text) << c.name;
        EXPECT_EQ(pill.code, c.code) << c.name;
    }
}

// One snapshot is carried through the steps. A state that ranks higher has to be cleared before
// the next one is set, or the earlier pill would still be returned.
TEST(BrowserColumnPill, ControlsOfEachPill) {
    Snapshot s = listing();
    s.isLoadingFolder = true;
    auto pill = browserStatusPill(s);
    ASSERT_TRUE(pill.button);
    EXPECT_EQ(pill.button->title, "Cancel");
    EXPECT_EQ(pill.button->action, BrowserColumnAction::cancelFolderLoad);
    EXPECT_TRUE(pill.showsProgress);

    // Opening outranks the restoration notice, so the load must end before that notice can show.
    s.isLoadingFolder = false;
    s.unavailableRestorationURL = "/media/Gone";
    pill = browserStatusPill(s);
    EXPECT_EQ(pill.symbol, "externaldrive.badge.exclamationmark");
    EXPECT_EQ(pill.button->action, BrowserColumnAction::retryRestoration);

    // The restoration notice outranks the action error and is cleared first. The listing still has
    // items, so the error shows as a pill and not as the full state.
    s.unavailableRestorationURL.reset();
    s.lastErrorMessage = "x";
    pill = browserStatusPill(s);
    EXPECT_EQ(pill.symbol, "exclamationmark.triangle");
    EXPECT_EQ(pill.button->identifier, "browser.action-error.dismiss");
    EXPECT_EQ(pill.button->action, BrowserColumnAction::dismissError);

    s.lastErrorMessage.reset();
    s.searchScope = SearchScope::images;
    // The three values stand for a running search, one that failed and one that completed, in that
    // order.
    for (const auto& v : {visual(true, false), visual(false, false, "e"), visual(false, true)}) {
        s.visualSearch = v;
        EXPECT_FALSE(browserStatusPill(s).button) << "visual search pills have no dismiss control";
    }
}

// The expected flags are, in order, the header, the tag filter bar and the action bar.
struct InsetCase {
    const char* name;
    Edit edit;
    BrowserInsets expected;
};

// The action bar needs two or more selected items, or a single one that can be merged or has a
// merge being prepared. Watch results and unified search then override what the rest of the
// snapshot would ask for.
TEST(BrowserColumnInsets, HeaderTagBarAndActionBar) {
    const std::vector<InsetCase> cases = {
        {"plain listing", [](Snapshot&) {}, {false, false, false}},
        {"search text shows the header", [](Snapshot& s) { s.searchText = "harbour"; }, {true, false, false}},
        {"completed visual search shows the header",
         [](Snapshot& s) {
             // There is no search text here: the completed visual query alone brings up the
             // header.
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true);
         },
         {true, false, false}},
        {"tag filter bar", [](Snapshot& s) { s.hasTagFilter = true; }, {false, true, false}},
        {"two folders selected",
         [](Snapshot& s) { s.selectedItemCount = 2; },
         {false, false, true}},
        {"one mergeable item", [](Snapshot& s) {
             s.selectedItemCount = 1;
             s.selectionMergeable = true;
         }, {false, false, true}},
        {"one folder or document", [](Snapshot& s) { s.selectedItemCount = 1; }, {false, false, false}},
        {"one item while a merge is prepared keeps the bar and its Cancel",
         [](Snapshot& s) {
             // The item is not marked mergeable, so only the preparation message keeps the bar.
             // Without this rule the Cancel for a running preparation would vanish with the bar.
             s.selectedItemCount = 1;
             s.mergePreparationMessage = "Preparing merge\u2026";
         },
         {false, false, true}},
        {"watch hides all three",
         [](Snapshot& s) {
             // Each of the three insets has its own reason to show here, so the case proves that
             // the watch suppresses them all.
             s.isMomentWatchDestination = true;
             s.searchText = "x";
             s.hasTagFilter = true;
             s.selectedItemCount = 3;
         },
         {false, false, false}},
        {"unified search hides header and bar, keeps the tag bar",
         [](Snapshot& s) {
             // The same three reasons as in the watch case, but the tag bar survives.
             s.isUnifiedSearchActive = true;
             s.searchText = "x";
             s.hasTagFilter = true;
             s.selectedItemCount = 3;
         },
         {false, true, false}},
    };
    for (const auto& c : cases) {
        Snapshot s = listing();
        c.edit(s);
        EXPECT_EQ(browserInsets(s), c.expected) << c.name;
    }
}

// Select All belongs to the column only while it shows a listing with items and no viewer is open.
// The claim and the action are tested together, since an action that is not claimed must change
// nothing.
TEST(BrowserColumnSelectAll, ClaimedOnlyOverAListing) {
    Snapshot s = listing(3);
    EXPECT_TRUE(claimsSelectAll(s));
    const Snapshot after = applyBrowserColumnAction(s, BrowserColumnAction::selectAll);
    EXPECT_EQ(after.selectedItemIDs, s.filteredItems);
    // The first item becomes both the primary selection and the anchor, so with three clips that
    // is clip-0.mov.
    EXPECT_EQ(after.selectedItemID, s.filteredItems.front());
    EXPECT_EQ(after.selectionAnchorID, s.filteredItems.front());

    // Except for the first case, the items stay in the snapshot. It is the open viewer or the
    // search and watch results in front of them that withdraws the claim.
    const std::vector<std::pair<const char*, Edit>> unclaimed = {
        {"nothing listed", [](Snapshot& x) { x.filteredItems.clear(); }},
        {"a viewer open", [](Snapshot& x) { x.browsing = false; }},
        {"unified search", [](Snapshot& x) { x.isUnifiedSearchActive = true; }},
        {"transcript results",
         [](Snapshot& x) {
             x.searchScope = SearchScope::transcripts;
             x.hasCompletedTranscriptQuery = true;
         }},
        {"watch", [](Snapshot& x) { x.isMomentWatchDestination = true; }},
    };
    for (const auto& [name, edit] : unclaimed) {
        Snapshot x = listing(3);
        edit(x);
        EXPECT_FALSE(claimsSelectAll(x)) << name;
        // The whole snapshot is compared, so a partial change such as a moved anchor would fail as
        // well.
        EXPECT_EQ(applyBrowserColumnAction(x, BrowserColumnAction::selectAll), x) << name;
    }
}

// Reduces buttons to their titles, in order, so that one comparison checks the wording, the number
// and the order.
std::vector<std::string> titles(const std::vector<BrowserButton>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.title);
    return out;
}

// Covers the failure view in three steps: the view for a failure alone, the view over a folder
// being browsed, and the plain error state that has no failure behind it.
TEST(BrowserColumnFolderStates, TitlesAndButtonsByKind) {
    struct Case {
        FolderLoadFailureKind kind;
        std::string folder;
        std::string title;
        std::vector<std::string> buttons;
    };
    using K = FolderLoadFailureKind;
    // A package is told apart by its extension, and letter case does not matter: "Photos
    // Library.PhotosLibrary" and "Photos.photoslibrary" both get the photo library title, while
    // "App.app" gets the general one. A package offers no retry, only the folder around it.
    const std::vector<Case> cases = {
        {K::permissionDenied, "/media/Clips", "Folder Access Needed", {"Try Again", "Restore Access\u2026"}},
        {K::unavailable, "/media/Clips", "Folder Unavailable", {"Try Again"}},
        {K::other, "/media/Clips", "Folder Unavailable", {"Try Again"}},
        {K::unsupportedPackage, "/home/me/Pictures/Photos Library.PhotosLibrary", "Photos Library Not Browsable",
         {"Open Containing Folder"}},
        {K::unsupportedPackage, "/home/me/Pictures/Photos.photoslibrary", "Photos Library Not Browsable",
         {"Open Containing Folder"}},
        {K::unsupportedPackage, "/home/me/App.app", "Package Not Browsable", {"Open Containing Folder"}},
    };
    for (const auto& c : cases) {
        const FolderLoadFailure f = failure(c.kind, c.folder);
        const BrowserStateView view = folderFailureView(f);
        EXPECT_EQ(view.title, c.title) << c.folder;
        EXPECT_EQ(view.symbol, "exclamationmark.triangle");
        EXPECT_EQ(view.description, f.message());
        EXPECT_EQ(view.identifier, "browser.folder-unavailable");
        EXPECT_EQ(titles(view.buttons), c.buttons) << c.title;
    }
    // The order of the buttons is part of the contract, since the identifiers and actions are
    // checked by position.
    const auto permission = folderFailureView(failure(K::permissionDenied));
    EXPECT_EQ(permission.buttons[0].identifier, "browser.folder-unavailable.retry");
    EXPECT_EQ(permission.buttons[0].action, BrowserColumnAction::retryFolder);
    EXPECT_EQ(permission.buttons[1].identifier, "browser.folder-unavailable.restore-access");
    EXPECT_EQ(permission.buttons[1].action, BrowserColumnAction::restoreFolderAccess);
    const auto package = folderFailureView(failure(K::unsupportedPackage, "/a/B.bundle"));
    // This button carries no identifier, unlike the retry and restore buttons.
    EXPECT_EQ(package.buttons[0].identifier, "");
    EXPECT_EQ(package.buttons[0].action, BrowserColumnAction::openContainingFolder);

    // Over the folder it failed to load the view is the one above; over
    // another folder (a location opened from there, or from outside), Try
    // Again would only load that folder again: the way back to it is named,
    // and a folder is chosen instead.
    struct Over {
        FolderLoadFailureKind kind;
        std::string failed;
        std::string browsed;
        std::vector<std::string> buttons;
        std::vector<BrowserColumnAction> actions;
    };
    using A = BrowserColumnAction;
    // In the first row a trailing slash must not make "/media/Clips/" a different folder. For the
    // root there is no last component to show, so its button reads "/". A package keeps its single
    // button whatever folder is browsed.
    const std::vector<Over> over = {
        {K::other, "/media/Clips", "/media/Clips/", {"Try Again"}, {A::retryFolder}},
        {K::other, "/home/me/Library/Does not exist", "/home/me/Podcasts",
         {"Show \u201CPodcasts\u201D", "Choose Folder\u2026"}, {A::retryFolder, A::chooseFolder}},
        {K::unavailable, "/media/usb/Clips", "/", {"Show \u201C/\u201D", "Choose Folder\u2026"}, {A::retryFolder, A::chooseFolder}},
        {K::permissionDenied, "/srv/locked", "/home/me/Podcasts", {"Show \u201CPodcasts\u201D", "Restore Access\u2026"},
         {A::retryFolder, A::restoreFolderAccess}},
        {K::unsupportedPackage, "/home/me/App.app", "/home/me", {"Open Containing Folder"}, {A::openContainingFolder}},
    };
    for (const Over& o : over) {
        // The folder being browsed changes only the buttons. The description still speaks of the
        // folder that failed.
        const BrowserStateView view = folderFailureView(failure(o.kind, o.failed), o.browsed);
        EXPECT_EQ(titles(view.buttons), o.buttons) << o.failed << " over " << o.browsed;
        std::vector<A> actions;
        for (const auto& b : view.buttons) actions.push_back(b.action);
        EXPECT_EQ(actions, o.actions) << o.failed;
        EXPECT_EQ(view.description, failure(o.kind, o.failed).message());
    }
    const auto away = folderFailureView(failure(K::other, "/gone"), "/home/me/Podcasts");
    // The button that names the browsed folder has its own identifier, although its action is the
    // same retryFolder that Try Again uses.
    EXPECT_EQ(away.buttons[0].identifier, "browser.folder-unavailable.show-current");
    EXPECT_EQ(away.buttons[1].identifier, "browser.folder-unavailable.choose");
    // The raw string must convert both ways, because the JSON form names actions by it.
    EXPECT_EQ(std::string(rawValue(A::chooseFolder)), "choose-folder");
    EXPECT_EQ(browserColumnActionFromRaw("choose-folder"), A::chooseFolder);
    // Checks that browserStateView hands the current folder on to the failure view. Without it the
    // buttons would be those of a failure over its own folder, starting with Try Again.
    Snapshot shown = listing(3);
    shown.currentFolder = "/home/me/Podcasts";
    shown.folderLoadFailure = failure(K::other, "/gone");
    ASSERT_TRUE(browserStateView(shown));
    EXPECT_EQ(titles(browserStateView(shown)->buttons), (std::vector<std::string>{"Show \u201CPodcasts\u201D", "Choose Folder\u2026"}))
        << "the column's view is the one over its folder";

    // With nothing listed and only an error message, the message itself is the description. No
    // failed folder is known, so there is nothing to retry and no button is offered.
    Snapshot s = listing(0);
    s.lastErrorMessage = "The folder went away.";
    const auto plain = browserStateView(s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "Folder Unavailable");
    EXPECT_EQ(plain->description, "The folder went away.");
    EXPECT_TRUE(plain->buttons.empty());
    EXPECT_EQ(plain->identifier, "");
}

// The edit is applied to an empty listing whose folder count is 0, so a case has to raise that
// count itself when it wants items to be hidden.
struct EmptyCase {
    const char* name;
    Edit edit;
    BrowserEmptyState expected;
};

// Roughly from the most specific explanation to the most general: a search whose matches the
// file-type filter hides, then the tag and visual searches, then the tag filter, and last hidden
// items or a folder that is really empty.
TEST(BrowserColumnEmptyStates, ChoiceFirstMatchWins) {
    using E = BrowserEmptyState;
    // Sets the three conditions that the file-type search state needs together: a media filter,
    // search text and matches hidden by that filter. The cases below add one more condition and
    // see whether the state still holds.
    const auto hidden = [](Snapshot& s) {
        s.hasMediaFilters = true;
        s.searchText = "harbour";
        s.hasMatchesHiddenByMediaFilters = true;
    };
    const std::vector<EmptyCase> cases = {
        {"empty folder", [](Snapshot&) {}, E::emptyFolder},
        {"all items hidden", [](Snapshot& s) { s.folderSnapshotCount = 4; }, E::noMatches},
        {"file-type search", hidden, E::fileTypeSearch},
        {"not while a background search waits",
         [&](Snapshot& s) {
             // A pending search may still bring results, so the file-type explanation is held
             // back. The folder count of 4 with nothing listed then leads to the general "no
             // matches" state.
             hidden(s);
             s.isBackgroundSearchPending = true;
             s.folderSnapshotCount = 4;
         },
         E::noMatches},
        {"blank text is no search",
         [&](Snapshot& s) {
             // Spaces, a newline and a tab count as no text. The folder count is still 0, so the
             // choice falls through to the empty folder.
             hidden(s);
             s.searchText = " \n\t";
         },
         E::emptyFolder},
        {"images scope waits for a completed query",
         [&](Snapshot& s) {
             // The search is still running, so it is too early to blame the file types. The next
             // case differs only in that the query has completed, and there the state appears.
             hidden(s);
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(true, false);
         },
         E::emptyFolder},
        {"images scope after a completed query",
         [&](Snapshot& s) {
             hidden(s);
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true);
         },
         E::fileTypeSearch},
        {"tag search",
         [](Snapshot& s) {
             // A tag filter together with search text is its own state; the filter alone gives one
             // of the tag states further down.
             s.hasTagFilter = true;
             s.searchText = "harbour";
         },
         E::tagSearch},
        {"tag search yields to a tagged-Moments search",
         [](Snapshot& s) {
             // The extra flag switches the tag search state off. No files of other types are
             // counted, so the choice falls through to the state for tagged files that are not
             // available.
             s.hasTagFilter = true;
             s.searchText = "harbour";
             s.isTagMomentsSearchActive = true;
         },
         E::noAvailableTaggedFiles},
        {"no similar visuals",
         [](Snapshot& s) {
             s.searchScope = SearchScope::images;
             s.visualSearch = visual(false, true);
         },
         E::noSimilarVisuals},
        {"tagged files of other types",
         [](Snapshot& s) {
             // A single hidden file is enough to say that tagged files exist under another type;
             // with a count of 0 the next case expects the other tag state.
             s.hasTagFilter = true;
             s.tagFilterHiddenFileCount = 1;
         },
         E::noTaggedFileTypes},
        {"no available tagged files", [](Snapshot& s) { s.hasTagFilter = true; }, E::noAvailableTaggedFiles},
    };
    for (const auto& c : cases) {
        Snapshot s = listing(0);
        c.edit(s);
        EXPECT_EQ(browserEmptyState(s), c.expected) << c.name;
    }
}

// The state is passed in directly, so the texts are checked apart from the rules that choose a
// state. The snapshot only supplies the names and counts that go into the sentences.
TEST(BrowserColumnEmptyStates, TextsButtonsAndIdentifiers) {
    Snapshot s = listing(0);
    s.tagFilterSummary = "\u201CInterview\u201D and \u201CB-roll\u201D";
    s.activeMediaFilterList = "Images and Videos";

    auto view = browserEmptyStateView(BrowserEmptyState::emptyFolder, s);
    EXPECT_EQ(view.title, "Empty Folder");
    EXPECT_EQ(view.symbol, "folder");
    EXPECT_EQ(view.description, "This folder has no visible items.");
    EXPECT_TRUE(view.buttons.empty());
    EXPECT_EQ(view.identifier, "browser.empty-state");

    // Only some of these views carry an identifier; this one expects an empty string.
    view = browserEmptyStateView(BrowserEmptyState::noMatches, s);
    EXPECT_EQ(view.title, "No Matches");
    EXPECT_EQ(titles(view.buttons), std::vector<std::string>{"Clear Filter and Search"});
    EXPECT_EQ(view.identifier, "");

    view = browserEmptyStateView(BrowserEmptyState::noAvailableTaggedFiles, s);
    EXPECT_EQ(view.description,
              "No files in this folder carry \u201CInterview\u201D and \u201CB-roll\u201D. If they are on a drive that "
              "isn\u2019t connected, reconnect it. Manage Tags lists unavailable files.");
    EXPECT_EQ(titles(view.buttons), (std::vector<std::string>{"Clear Filter", "Manage Tags\u2026"}));
    EXPECT_EQ(view.identifier, "browser.tagFilter.empty");

    // The noun, the words around it and the verb change together: "1 file of another type …
    // carries", but "2 files of other types … carry". The large count again shows digits without
    // grouping.
    for (const auto& [count, sentence] : std::vector<std::pair<std::int64_t, std::string>>{
             {1, "1 file of another type in this folder carries \u201CInterview\u201D and \u201CB-roll\u201D."},
             {2, "2 files of other types in this folder carry \u201CInterview\u201D and \u201CB-roll\u201D."},
             {12345, "12345 files of other types in this folder carry \u201CInterview\u201D and \u201CB-roll\u201D."}}) {
        s.tagFilterHiddenFileCount = count;
        view = browserEmptyStateView(BrowserEmptyState::noTaggedFileTypes, s);
        EXPECT_EQ(view.title, "No Tagged Images and Videos");
        EXPECT_EQ(view.description, sentence);
        EXPECT_EQ(view.identifier, "browser.tagFilter.emptyFileType");
        EXPECT_EQ(view.buttons[0].identifier, "browser.tagFilter.allFileTypes");
        // Showing all file types comes before clearing the tag filter, so the first button keeps
        // the tags and lifts only the type filter.
        EXPECT_EQ(view.buttons[0].action, BrowserColumnAction::showAllFileTypes);
        EXPECT_EQ(view.buttons[1].action, BrowserColumnAction::clearTagFilter);
    }

    // With nothing indexed and nothing eligible, the view advises turning Visual Search on.
    // Raising only the eligible count to 5 changes the description to say that nothing matched, so
    // that count decides between the two.
    s.visualSearch = Snapshot::VisualSearch{false, true, 0, 0, std::nullopt};
    view = browserEmptyStateView(BrowserEmptyState::noSimilarVisuals, s);
    EXPECT_EQ(view.description, "Turn on Visual Search for this folder to index supported images and video thumbnails.");
    EXPECT_EQ(titles(view.buttons), (std::vector<std::string>{"Choose Reference Image\u2026", "Clear Visual Search"}));
    s.visualSearch->eligibleCount = 5;
    EXPECT_EQ(browserEmptyStateView(BrowserEmptyState::noSimilarVisuals, s).description,
              "No indexed visual asset in this folder matched the current search.");
}

// The byte counts default to 0, which stands for a transfer with no size to measure progress
// against.
FileTransferPresentation transfer(FileTransferPresentation::Phase phase, std::int64_t total = 0, std::int64_t done = 0) {
    FileTransferPresentation t;
    t.destinationDirectory = "/media/Archive";
    t.totalItems = 3;
    t.totalBytes = total;
    t.completedBytes = done;
    t.phase = phase;
    return t;
}

// The title depends on the operation and the phase, and on the item name or the item count only in
// some phases. The symbol follows the operation while the transfer runs and the outcome once it
// has ended.
TEST(BrowserColumnTransfer, TitlesAndSymbols) {
    using P = FileTransferPresentation::Phase;
    struct Case {
        FileTransferOperation operation;
        P phase;
        std::optional<std::string> item;
        std::int64_t items;
        std::string title;
        std::string symbol;
    };
    const auto copy = FileTransferOperation::copy;
    const auto move = FileTransferOperation::move;
    // Without a current name a running transfer speaks of "items". Only a count of exactly 1 takes
    // the singular, so 0 gives "Copied 0 items".
    const std::vector<Case> cases = {
        {copy, P::preparing, {}, 3, "Preparing to copy\u2026", "doc.on.doc"},
        {move, P::preparing, {}, 3, "Preparing to move\u2026", "folder"},
        {copy, P::transferring, "clip.mov", 3, "Copying clip.mov", "doc.on.doc"},
        {move, P::transferring, {}, 3, "Moving items", "folder"},
        {move, P::cancelling, {}, 3, "Cancelling move\u2026", "folder"},
        {copy, P::completed, {}, 1, "Copied 1 item", "checkmark.circle.fill"},
        {copy, P::completed, {}, 0, "Copied 0 items", "checkmark.circle.fill"},
        {move, P::completed, {}, 12345, "Moved 12345 items", "checkmark.circle.fill"},
        {copy, P::cancelled, {}, 3, "Copy cancelled", "xmark.circle"},
        {move, P::failed, {}, 3, "Move needs attention", "exclamationmark.triangle.fill"},
    };
    for (const auto& c : cases) {
        FileTransferPresentation t = transfer(c.phase);
        t.operation = c.operation;
        t.currentItemName = c.item;
        t.totalItems = c.items;
        EXPECT_EQ(fileTransferTitle(t), c.title);
        EXPECT_EQ(fileTransferSymbol(t), c.symbol) << c.title;
    }
}

// A determinate bar needs a running phase and a total above 0. Ended transfers show no bar even
// when their byte counts are known, and their button changes from Cancel to Dismiss.
TEST(BrowserColumnTransfer, ProgressAndButtons) {
    using P = FileTransferPresentation::Phase;
    using Progress = BrowserTransferSlot::Progress;
    struct Case {
        const char* name;
        FileTransferPresentation t;
        Progress progress;
        double fraction;
        std::optional<BrowserColumnAction> button;
    };
    // The fraction is the completed bytes over the total, held between 0 and 1: 1000 of 2000 gives
    // 0.5, 5000 of 1000 stops at 1.0, and -50 of 1000 stops at 0.0. While cancelling there is no
    // button, since a second cancel has nothing to do.
    const std::vector<Case> cases = {
        {"preparing without bytes", transfer(P::preparing), Progress::indeterminate, 0, BrowserColumnAction::cancelTransfer},
        {"transferring without bytes", transfer(P::transferring), Progress::indeterminate, 0,
         BrowserColumnAction::cancelTransfer},
        {"cancelling keeps its row and offers nothing", transfer(P::cancelling, 0), Progress::indeterminate, 0,
         std::nullopt},
        {"half done", transfer(P::transferring, 2000, 1000), Progress::determinate, 0.5, BrowserColumnAction::cancelTransfer},
        {"above the total is full", transfer(P::transferring, 1000, 5000), Progress::determinate, 1.0,
         BrowserColumnAction::cancelTransfer},
        {"negative is empty", transfer(P::transferring, 1000, -50), Progress::determinate, 0.0,
         BrowserColumnAction::cancelTransfer},
        {"completed", transfer(P::completed, 1000, 1000), Progress::none, 0, BrowserColumnAction::dismissTransfer},
        {"cancelled", transfer(P::cancelled, 1000, 10), Progress::none, 0, BrowserColumnAction::dismissTransfer},
        {"failed", transfer(P::failed), Progress::none, 0, BrowserColumnAction::dismissTransfer},
    };
    for (const auto& c : cases) {
        Snapshot s = listing();
        s.fileTransfer = c.t;
        // Drop feedback is set in every case to show that the strip hides it in all phases, the
        // ended ones included.
        s.dropFeedback = "Copy here";
        const BrowserTransferSlot slot = browserTransferSlot(s);
        EXPECT_EQ(slot.kind, BrowserTransferSlot::Kind::strip) << c.name;
        EXPECT_EQ(slot.identifier, "browser.file-transfer");
        EXPECT_EQ(slot.progress, c.progress) << c.name;
        EXPECT_DOUBLE_EQ(slot.fraction, c.fraction) << c.name;
        // The byte text goes with the determinate bar: it is present exactly when the bar has a
        // fraction.
        EXPECT_EQ(slot.byteText.empty(), c.progress != Progress::determinate) << c.name;
        EXPECT_EQ(slot.destinationText, "Destination: Archive");
        // The button is reduced to its action, or to no value when it is missing, so that one
        // comparison covers both its presence and what it does.
        EXPECT_EQ(slot.button ? std::optional(slot.button->action) : std::nullopt, c.button) << c.name;
    }
    Snapshot s = listing();
    s.fileTransfer = transfer(P::transferring, 2'000'000, 1'000'000);
    // The expected text is built with the same formatter, so this checks which amounts are joined
    // and in what order, not how a byte count is written.
    EXPECT_EQ(browserTransferSlot(s).byteText, formatByteCount(1'000'000) + " of " + formatByteCount(2'000'000));
    EXPECT_EQ(browserTransferSlot(s).button->identifier, "browser.file-transfer.cancel");
    s.fileTransfer = transfer(P::completed);
    EXPECT_EQ(browserTransferSlot(s).button->identifier, "browser.file-transfer.dismiss");
}

// Follows one snapshot from an empty slot through drop feedback, a running transfer, its
// cancelling and its dismissal.
TEST(BrowserColumnTransfer, StripOverFeedbackAndTheActions) {
    using P = FileTransferPresentation::Phase;
    Snapshot s = listing();
    EXPECT_EQ(browserTransferSlot(s).kind, BrowserTransferSlot::Kind::none);
    s.dropFeedback = "Copied 2 items to Clips";
    EXPECT_EQ(browserTransferSlot(s).kind, BrowserTransferSlot::Kind::dropFeedback);
    EXPECT_EQ(browserTransferSlot(s).identifier, "browser.drop-feedback");
    EXPECT_EQ(browserTransferSlot(s).title, "Copied 2 items to Clips");

    // The feedback text from the step above is still set; the transfer only covers it.
    s.fileTransfer = transfer(P::transferring, 10, 5);
    EXPECT_EQ(browserTransferSlot(s).kind, BrowserTransferSlot::Kind::strip);
    // Done on a running transfer changes nothing; Cancel marks it cancelling.
    EXPECT_EQ(applyBrowserColumnAction(s, BrowserColumnAction::dismissTransfer), s);
    // Cancelling does not remove the transfer. It moves to the cancelling phase and keeps its
    // strip until it ends, and the missing button below keeps it from being cancelled twice.
    Snapshot cancelled = applyBrowserColumnAction(s, BrowserColumnAction::cancelTransfer);
    EXPECT_EQ(cancelled.fileTransfer->phase, P::cancelling);
    EXPECT_EQ(fileTransferTitle(*cancelled.fileTransfer), "Cancelling copy\u2026");
    EXPECT_FALSE(browserTransferSlot(cancelled).button);

    // The phase is changed by hand, as if the transfer had finished, because dismissing works only
    // once a transfer has ended.
    s.fileTransfer->phase = P::completed;
    const Snapshot dismissed = applyBrowserColumnAction(s, BrowserColumnAction::dismissTransfer);
    EXPECT_FALSE(dismissed.fileTransfer);
    // Dismissing clears the transfer alone, so the feedback that waited beneath the strip shows
    // again.
    EXPECT_EQ(browserTransferSlot(dismissed).kind, BrowserTransferSlot::Kind::dropFeedback);
}

}  // namespace
}  // namespace tovrin
