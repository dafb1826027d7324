#pragma once
// The JSON forms of the library window's dialogs, for tools and tests: a
// fixture of pending members set on a state, the members read back, and a
// DialogRequest as the presenter gives it.
//
//   applyDialogFixture(state, Json::parse(R"({"pendingTrashRequest": {"displayName": "a.mov"}})"));
//   printJson(encodeDialogRequest(*DialogPresenter(state).current()));
//   Json before = dialogMembers(state);   // the same keys a fixture takes, null when unset
//
// A fixture is one object whose keys are member names: "pendingTrashRequest"
// ({"displayName", "url", "fileSize", "mediaKind"}), "pendingBatchTrashRequest"
// ({"items": [...]}), "pendingFolderTrashHandoff" ({"folders", "files"}),
// "pendingTagAndMomentRemoval" (the eligibility's counts and "urls"),
// "pendingTranscriptionEnableDirectory" and "pendingVisualSearchEnableDirectory"
// (paths), "pendingVisualSearchRequest" ({"sourceURL", "mediaKind",
// "scopeDirectory"}), "pendingExplicitTranscription" ({"eligibleURLs",
// "existingTranscriptURLs", the counts}), the messages "momentWatchBackupMessage",
// "renameErrorMessage", "moveErrorMessage", "finderActionErrorMessage",
// "pendingMomentWatchDeletionID" (a UUID), "pendingUnsupportedMomentWatchDeletionID",
// "isMomentWatchRenamePresented", "renamingMomentWatchID", "momentWatchRenameDraft",
// "isMediaRenamePresented", "renamingMediaItem" (a path), "mediaRenameDraft",
// "pendingMediaMoveCollision" ({"item", "destinationDirectory", "suggestedName"}),
// "pendingMediaRenameCollision" ({"item", "attemptedDraft", "attemptedName",
// "suggestedName"}), "isManageTagsPresented" and "isTagSheetPresented". A null
// leaves a member unset. Main thread only.

#include "Tovrin/appstate/dialog_presenter.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <stdexcept>

namespace tovrin {

// Sets the members the fixture names. Throws std::invalid_argument, naming
// the key, for anything but an object of known keys and well-formed values;
// nothing is set then.
void applyDialogFixture(AppStateAreas& state, const Json& fixture);
// Every member a fixture can set, by its key (null when unset).
Json dialogMembers(const AppStateAreas& state);
// The keys whose values differ between two dialogMembers readings, with the later value.
Json changedDialogMembers(const Json& before, const Json& after);
// {"kind", "binding", "style", "title", "subtitle", "message", "note", "symbol",
//  "buttons": [{"title", "role", "identifier", "enabled"}], "default", "escape",
//  "field", "rows", "listIdentifier", "listHeight"}; the button indexes are null when none.
Json encodeDialogRequest(const DialogRequest& request);

}  // namespace tovrin
