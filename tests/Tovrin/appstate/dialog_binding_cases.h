/*
 * Supplies a shared table for table-driven dialog tests. Each entry holds a JSON text with the
 * members that call for one dialog, the kind of dialog they stand for, and what a dismissal does
 * to the member. The same table serves all callers, so an entry added here is run by every test
 * that loops over it.
 */
#pragma once
// A fixture of pending members for each dialog the window draws itself, with
// whether its member outlives a dismissal (Escape, reject(), a close): what
// the presenter's and the window's tests both go through.

#include "Tovrin/appstate/dialog_presenter.h"

#include <vector>

namespace tovrin::test {

struct DialogBindingCase {
    // Points to a string literal, which lives as long as the program, so entries can be copied
    // without owning the text.
    const char* fixture;
    DialogKind kind;
    // After Escape, for instance, pendingTrashRequest is still set, while renameErrorMessage is
    // not.
    bool watching;  // the member stays after a dismissal
};

// Built on the first call and handed out by const reference, which stays valid until the program
// ends. Being inline, the function has one table even when several test files include it.
inline const std::vector<DialogBindingCase>& dialogBindingCases() {
    static const std::vector<DialogBindingCase> cases = {
        {R"({"pendingTrashRequest": {"displayName": "a.mov"}})", DialogKind::trashConfirmation, true},
        {R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "F"}], "files": []}})",
         DialogKind::folderTrashHandoff, true},
        {R"({"pendingTranscriptionEnableDirectory": "/m"})", DialogKind::continuousTranscription, true},
        {R"({"pendingVisualSearchEnableDirectory": "/m"})", DialogKind::visualSearch, true},
        {R"({"pendingExplicitTranscription": {"eligibleURLs": ["/m/a.mov"]}})", DialogKind::explicitTranscription,
         true},
        {R"({"pendingMomentWatchDeletionID": "8F8E2A4C-1B1B-4A0A-9C9C-0D0D0D0D0D0D"})", DialogKind::momentWatchDeletion,
         true},
        {R"({"pendingUnsupportedMomentWatchDeletionID": "x"})", DialogKind::unsupportedMomentWatchDeletion, true},
        {R"({"pendingMediaRenameCollision": {"item": "/m/a.mov", "attemptedDraft": "b", "attemptedName": "b.mov",
             "suggestedName": "b 2.mov"}})",
         DialogKind::renameCollision, true},
        {R"({"pendingTagAndMomentRemoval": {"totalTaggedFileCount": 1}})", DialogKind::tagAndMomentRemoval, false},
        {R"({"momentWatchBackupMessage": "m"})", DialogKind::momentWatchBackup, false},
        {R"({"renameErrorMessage": "m"})", DialogKind::renameFailure, false},
        {R"({"moveErrorMessage": "m"})", DialogKind::moveFailure, false},
        {R"({"finderActionErrorMessage": "m"})", DialogKind::fileManagerFailure, false},
        {R"({"tagHistoryFailure": {"message": "m"}})", DialogKind::tagHistoryFailure, false},
        {R"({"isMomentWatchRenamePresented": true, "momentWatchRenameDraft": "W"})", DialogKind::momentWatchRename,
         false},
        {R"({"isMediaRenamePresented": true, "renamingMediaItem": "/m/a.mov", "mediaRenameDraft": "b"})",
         DialogKind::mediaRename, false},
        // Escape answers the move collision's Cancel.
        {R"({"pendingMediaMoveCollision": {"item": "/m/a.mov", "destinationDirectory": "/d", "suggestedName": "a 2.mov"}})",
         DialogKind::moveCollision, false},
    };
    return cases;
}

}  // namespace tovrin::test
