/*
 * Turns the pending members of the app state into one dialog at a time, and turns the answer back
 * into state changes. current() walks kOrder, asks isPending() about each kind and has
 * requestFor() describe the first that is pending, as a plain value with texts, buttons and list
 * rows. An answer comes in through press() or dismiss(), which both build the current request
 * afresh and ignore the call when its kind no longer matches. run() then acts by kind and button,
 * clearing members or calling the area that does the work. No queue is kept here: a dialog is open
 * while its member is set, and clearing that member lets the next kind show.
 */
#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"

#include "Tovrin/fileops/media_companion_service.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QPromise>
#include <QFuture>

#include <algorithm>
#include <array>

namespace tovrin {

namespace {

constexpr const char* kMomentWatchDeletionMessage =
    "This deletes only the Moment Watch definition. Media, transcript sidecars, and indexed transcripts will not be "
    "deleted.";

// Priority order, not the order of arrival. With a rename error and a trash request both set,
// trashConfirmation shows first and renameFailure follows once the trash members are cleared.
// current() looks nowhere else, so a kind left out of this array would never show, and the array
// size has to grow with a new kind.
constexpr std::array<DialogKind, 21> kOrder = {
    DialogKind::momentWatchBuilder, DialogKind::tagSheet, DialogKind::mediaRename, DialogKind::manageTags,
    DialogKind::folderTrashHandoff, DialogKind::trashConfirmation, DialogKind::tagAndMomentRemoval,
    DialogKind::continuousTranscription, DialogKind::visualSearch, DialogKind::explicitTranscription,
    DialogKind::momentWatchBackup, DialogKind::momentWatchDeletion, DialogKind::unsupportedMomentWatchDeletion,
    DialogKind::momentWatchRename, DialogKind::renameFailure, DialogKind::moveFailure, DialogKind::moveCollision,
    DialogKind::renameCollision, DialogKind::fileManagerFailure, DialogKind::tagHistoryFailure, DialogKind::mergeReview,
};

DialogButton cancelButton() { return {DialogPresenter::kCancel, DialogButtonRole::cancel, {}, true}; }
// OK has the cancel role, so run() sees it as a cancel, and alert() makes it the default only
// because it stands alone.
DialogButton okButton() { return {DialogPresenter::kOK, DialogButtonRole::cancel, {}, true}; }
DialogButton plainButton(std::string title, std::string identifier = {}) {
    return {std::move(title), DialogButtonRole::plain, std::move(identifier), true};
}
DialogButton destructiveButton(std::string title, std::string identifier = {}) {
    return {std::move(title), DialogButtonRole::destructive, std::move(identifier), true};
}

// The first plain button is the default, unless a destructive one is
// offered: Return never confirms a removal nobody looked at.
DialogRequest alert(DialogKind kind, DialogBinding binding, std::string title, std::string message,
                    std::vector<DialogButton> buttons) {
    // Picks the default from the roles: {Cancel, Choose Another Folder, Use Suggested Name} gives
    // index 1, a lone OK gives 0, and {Cancel, Remove} leaves it unset. The enabled flag plays no
    // part, so a disabled plain button can be the default. No escapeButton is set here; a caller
    // that wants one sets it on the result.
    DialogRequest request;
    request.kind = kind;
    request.binding = binding;
    request.style = DialogStyle::alert;
    request.title = std::move(title);
    request.message = std::move(message);
    request.buttons = std::move(buttons);
    const auto& all = request.buttons;
    const bool destructive = std::any_of(all.begin(), all.end(), [](const DialogButton& button) {
        return button.role == DialogButtonRole::destructive;
    });
    if (!destructive) {
        const auto plain = std::find_if(all.begin(), all.end(),
                                        [](const DialogButton& button) { return button.role == DialogButtonRole::plain; });
        if (plain != all.end())
            request.defaultButton = static_cast<std::size_t>(plain - all.begin());
        else if (all.size() == 1)
            request.defaultButton = 0;
    }
    return request;
}

// Sets no buttons and no default. Sheets that have buttons add them, and their default index, in
// requestFor().
DialogRequest sheet(DialogKind kind, DialogBinding binding) {
    DialogRequest request;
    request.kind = kind;
    request.binding = binding;
    request.style = DialogStyle::sheet;
    return request;
}

// Answers the button count when no title matches, which press() reads as not found. The match is
// exact and takes the first hit, so titles within one request must differ for each button to be
// reachable.
std::size_t indexOf(const DialogRequest& request, std::string_view title) {
    for (std::size_t i = 0; i < request.buttons.size(); ++i)
        if (request.buttons[i].title == title) return i;
    return request.buttons.size();
}

// False for an empty string and for one made only of these six ASCII blanks, so "  " has no text
// and " a" has.
bool hasText(const std::string& text) { return text.find_first_not_of(" \t\n\r\v\f") != std::string::npos; }

}  // namespace

// The names are the enumerators' own, except that fileManagerFailure gives "finderFailure". Code
// that compares these strings has to use that spelling.
std::string_view dialogKindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::momentWatchBuilder: return "momentWatchBuilder";
    case DialogKind::tagSheet: return "tagSheet";
    case DialogKind::mediaRename: return "mediaRename";
    case DialogKind::manageTags: return "manageTags";
    case DialogKind::folderTrashHandoff: return "folderTrashHandoff";
    case DialogKind::trashConfirmation: return "trashConfirmation";
    case DialogKind::tagAndMomentRemoval: return "tagAndMomentRemoval";
    case DialogKind::continuousTranscription: return "continuousTranscription";
    case DialogKind::visualSearch: return "visualSearch";
    case DialogKind::explicitTranscription: return "explicitTranscription";
    case DialogKind::momentWatchBackup: return "momentWatchBackup";
    case DialogKind::momentWatchDeletion: return "momentWatchDeletion";
    case DialogKind::unsupportedMomentWatchDeletion: return "unsupportedMomentWatchDeletion";
    case DialogKind::momentWatchRename: return "momentWatchRename";
    case DialogKind::renameFailure: return "renameFailure";
    case DialogKind::moveFailure: return "moveFailure";
    case DialogKind::moveCollision: return "moveCollision";
    case DialogKind::renameCollision: return "renameCollision";
    case DialogKind::fileManagerFailure: return "finderFailure";
    case DialogKind::tagHistoryFailure: return "tagHistoryFailure";
    case DialogKind::mergeReview: return "mergeReview";
    }
    return "unknown";
}

DialogPresenter::DialogPresenter(AppStateAreas& state, QLocale locale) : m_state(state), m_locale(std::move(locale)) {}

// Goes beyond the members isPending() tests. The rename drafts are listed too, because
// requestFor() copies them into the text field and works out from them whether Rename is enabled,
// so the request changes as the user types. A property newly read by isPending() or requestFor()
// belongs here as well.
std::vector<Binder::Sources> DialogPresenter::observedProperties() const {
    return {
        {m_state.fileActions(),
         {FileActionsProperty::isMediaRenamePresented, FileActionsProperty::renamingMediaItem,
          FileActionsProperty::mediaRenameDraft, FileActionsProperty::pendingTrashRequest,
          FileActionsProperty::pendingBatchTrashRequest, FileActionsProperty::pendingFolderTrashHandoff,
          FileActionsProperty::renameErrorMessage, FileActionsProperty::moveErrorMessage,
          FileActionsProperty::pendingMediaMoveCollision, FileActionsProperty::pendingMediaRenameCollision}},
        {m_state.desktop(), {DesktopProperty::fileManagerActionErrorMessage}},
        {m_state.search(), {SearchProperty::pendingVisualSearchEnableDirectory, SearchProperty::pendingVisualSearchRequest}},
        {m_state.tags(),
         {TagsProperty::isManageTagsPresented, TagsProperty::pendingTagAndMomentRemoval,
          TagsProperty::tagHistoryFailure}},
        {m_state.merge(), {MergeProperty::pendingMergeReview}},
        {m_state.intelligence(),
         {IntelligenceProperty::pendingTranscriptionEnableDirectory,
          IntelligenceProperty::pendingExplicitTranscription}},
        {m_state.watches(),
         {MomentWatchesProperty::momentWatchBuilderPresentation, MomentWatchesProperty::momentWatchBackupMessage,
          MomentWatchesProperty::pendingMomentWatchDeletionID,
          MomentWatchesProperty::pendingUnsupportedMomentWatchDeletionID,
          MomentWatchesProperty::isMomentWatchRenamePresented, MomentWatchesProperty::renamingMomentWatchID,
          MomentWatchesProperty::momentWatchRenameDraft}},
    };
}

// The single test of whether a kind is open, and what makes the unchecked dereferences in
// requestFor() valid. Kinds with a presented flag go by that flag alone, whatever their draft
// holds; the others go by whether their optional is set, so an empty error message still counts as
// pending.
bool DialogPresenter::isPending(DialogKind kind) const {
    const AppStateAreas& s = m_state;
    switch (kind) {
    case DialogKind::momentWatchBuilder: return s.watches().momentWatchBuilderPresentation().has_value();
    case DialogKind::tagSheet: return s.services().userTags().isPresented();
    case DialogKind::mediaRename: return s.fileActions().isMediaRenamePresented();
    case DialogKind::manageTags: return s.tags().isManageTagsPresented();
    case DialogKind::folderTrashHandoff: return s.fileActions().pendingFolderTrashHandoff().has_value();
    // pendingTrashRequests() stands for both the single and the batch request; run() tells them
    // apart later.
    case DialogKind::trashConfirmation: return s.fileActions().pendingTrashRequests().has_value();
    case DialogKind::tagAndMomentRemoval: return s.tags().pendingTagAndMomentRemoval().has_value();
    case DialogKind::continuousTranscription: return s.intelligence().pendingTranscriptionEnableDirectory().has_value();
    // Only the directory opens this dialog. A pendingVisualSearchRequest without a directory shows
    // nothing.
    case DialogKind::visualSearch: return s.search().pendingVisualSearchEnableDirectory().has_value();
    case DialogKind::explicitTranscription: return s.intelligence().pendingExplicitTranscription().has_value();
    case DialogKind::momentWatchBackup: return s.watches().momentWatchBackupMessage().has_value();
    case DialogKind::momentWatchDeletion: return s.watches().pendingMomentWatchDeletionID().has_value();
    case DialogKind::unsupportedMomentWatchDeletion:
        return s.watches().pendingUnsupportedMomentWatchDeletionID().has_value();
    case DialogKind::momentWatchRename: return s.watches().isMomentWatchRenamePresented();
    case DialogKind::renameFailure: return s.fileActions().renameErrorMessage().has_value();
    case DialogKind::moveFailure: return s.fileActions().moveErrorMessage().has_value();
    case DialogKind::moveCollision: return s.fileActions().pendingMediaMoveCollision().has_value();
    case DialogKind::renameCollision: return s.fileActions().pendingMediaRenameCollision().has_value();
    case DialogKind::fileManagerFailure: return s.desktop().fileManagerActionErrorMessage().has_value();
    case DialogKind::tagHistoryFailure: return s.tags().tagHistoryFailure().has_value();
    case DialogKind::mergeReview: return s.merge().pendingMergeReview().has_value();
    }
    return false;
}

// Nothing is cached: each call reads the state again, so two calls around a change can give
// different dialogs.
std::optional<DialogRequest> DialogPresenter::current() const {
    for (const DialogKind kind : kOrder)
        if (isPending(kind)) return requestFor(kind);
    return std::nullopt;
}

// Call it only for a kind that isPending() has just confirmed. The builder, folder handoff, trash
// and tag history cases dereference their optionals without a check, and on an unset one that is
// undefined behavior.
std::optional<DialogRequest> DialogPresenter::requestFor(DialogKind kind) const {
    const AppStateAreas& s = m_state;
    using B = DialogBinding;
    switch (kind) {
    case DialogKind::momentWatchBuilder: {
        DialogRequest request = sheet(kind, B::clearing);
        // The only kind that carries an ID. dismiss() compares it, so the late closing of one
        // builder sheet can't close another that was opened since.
        request.requestID = s.watches().momentWatchBuilderPresentation()->id;
        return request;
    }
    case DialogKind::tagSheet:
    case DialogKind::manageTags:
        return sheet(kind, B::clearing);
    case DialogKind::mergeReview:
        // A watching binding with no buttons: press() finds nothing to press and dismiss() changes
        // nothing, so the review ends only when its own content clears the member.
        return sheet(kind, B::watching);
    case DialogKind::mediaRename: {
        DialogRequest request = sheet(kind, B::clearing);
        request.title = "Rename File";
        request.note = "The transcript sidecar moves with it. Nothing is re-transcribed.";
        request.field = DialogTextField{"Name", s.fileActions().mediaRenameDraft(), InteractionID::FileRename::name};
        DialogButton confirm = plainButton(TovrinActionTitles::confirmRename);
        // A disabled button is more than a look: press() refuses it too, so an unusable draft
        // can't be committed from here.
        confirm.enabled = canConfirmMediaRename(s.fileActions().mediaRenameDraft());
        request.buttons = {cancelButton(), confirm};
        request.defaultButton = 1;
        // With an escape button set, dismiss() runs Cancel, which drops the draft and the item as
        // well as closing the sheet.
        request.escapeButton = 0;
        return request;
    }
    case DialogKind::folderTrashHandoff: {
        const PendingFolderTrashHandoff& handoff = *s.fileActions().pendingFolderTrashHandoff();
        DialogRequest request = sheet(kind, B::watching);
        request.symbol = "folder";
        request.title = "Folders stay managed in the file manager";
        request.subtitle =
            "Tovrin moves files to Trash, never folders. Show the folders in the file manager to delete them there.";
        // Folders come first, then files, and the rows keep that order. Two folders and three
        // files make five rows and a list height of 24 * 5 + 8 = 128.
        std::vector<PendingTrashRequest> items = handoff.folders;
        items.insert(items.end(), handoff.files.begin(), handoff.files.end());
        request.rows = trashRows(items, m_locale);
        request.listIdentifier = InteractionID::Confirmation::batchTrashList;
        request.listHeight = trashListHeight(items.size());
        request.buttons.push_back(cancelButton());
        // Without files there is nothing to move, so the button is left out and the reveal button
        // takes index 1 instead of 2.
        if (!handoff.files.empty())
            request.buttons.push_back(plainButton(handoffFilesButtonTitle(handoff.files.size()),
                                                  InteractionID::Confirmation::folderHandoffTrashFiles));
        request.buttons.push_back(plainButton(handoffRevealButtonTitle(handoff.files.size()),
                                              InteractionID::Confirmation::folderHandoffShowInFileManager));
        // The reveal button is added last, so this index holds with or without the files button,
        // and Return shows the folders rather than moving files to Trash.
        request.defaultButton = request.buttons.size() - 1;
        return request;
    }
    case DialogKind::trashConfirmation: {
        // Held by value, so the list stays valid for the whole case however the getter hands out
        // its optional.
        const std::vector<PendingTrashRequest> items = *s.fileActions().pendingTrashRequests();
        DialogRequest request = sheet(kind, B::watching);
        request.symbol = "trash";
        request.title = trashTitle(items);
        request.subtitle = trashSubtitle(items, m_locale);
        request.note = trashNote(items.size());
        request.rows = trashRows(items, m_locale);
        request.listIdentifier = InteractionID::Confirmation::batchTrashList;
        request.listHeight = trashListHeight(items.size());
        request.buttons = {cancelButton(),
                           destructiveButton(kMoveToTrash, InteractionID::Confirmation::batchTrashConfirm)};
        // Set by hand because sheet() picks no default and the rule in alert() doesn't reach this
        // request: index 1 is the destructive Move to Trash. No escape button is set and the
        // binding is watching, so dismiss() leaves the request pending and only a button ends it.
        request.defaultButton = 1;
        return request;
    }
    case DialogKind::tagAndMomentRemoval:
        // The destructive Remove leaves this alert without a default button. The helpers take the
        // optional itself and cope with an unset one.
        return alert(kind, B::clearing, tagRemovalTitle(s.tags().pendingTagAndMomentRemoval()),
                     tagRemovalMessage(s.tags().pendingTagAndMomentRemoval()),
                     {cancelButton(), destructiveButton(kRemove)});
    case DialogKind::continuousTranscription:
        return alert(
            kind, B::watching, "Turn on continuous transcription?",
            s.intelligence().pendingTranscriptionEnableMessage(),
            {cancelButton(), plainButton("Turn On Transcription", InteractionID::Confirmation::turnOnTranscription)});
    case DialogKind::visualSearch:
        return alert(kind, B::watching, s.search().visualSearchEnableTitle(), s.search().visualSearchEnableMessage(),
                     {cancelButton(), plainButton(s.search().visualSearchEnableButtonTitle(),
                                                  InteractionID::Confirmation::turnOnVisualSearch)});
    case DialogKind::explicitTranscription:
        // The button says whether existing transcripts would be replaced; see
        // explicitTranscriptionButtonTitle().
        return alert(kind, B::watching, s.intelligence().pendingExplicitTranscriptionTitle(),
                     s.intelligence().pendingExplicitTranscriptionMessage(),
                     {cancelButton(),
                      plainButton(explicitTranscriptionButtonTitle(s.intelligence().pendingExplicitTranscription()))});
    case DialogKind::momentWatchBackup:
        return alert(kind, B::clearing, "Moment Watches Backup", s.watches().momentWatchBackupMessage().value_or(""),
                     {okButton()});
    case DialogKind::momentWatchDeletion:
        return alert(kind, B::watching, "Delete this Moment Watch?", kMomentWatchDeletionMessage,
                     {cancelButton(), destructiveButton(kDeleteWatch)});
    case DialogKind::unsupportedMomentWatchDeletion:
        return alert(kind, B::watching, "Delete this unsupported Moment Watch?", kMomentWatchDeletionMessage,
                     {cancelButton(), destructiveButton(kDeleteWatch)});
    case DialogKind::momentWatchRename: {
        DialogButton confirm = plainButton(TovrinActionTitles::confirmRename);
        confirm.enabled = canConfirmMomentWatchRename(s.watches().momentWatchRenameDraft());
        // The confirm button becomes the default at index 1 even while a blank draft disables it.
        // No escape button is set, which is what keeps dismiss() apart from Cancel: dismiss() only
        // hides the alert, Cancel also clears the ID and the draft.
        DialogRequest request =
            alert(kind, B::clearing, "Rename this Moment Watch", {}, {cancelButton(), std::move(confirm)});
        request.field = DialogTextField{"Name", s.watches().momentWatchRenameDraft(), {}};
        return request;
    }
    case DialogKind::renameFailure:
        return alert(kind, B::clearing, "Couldn\u2019t rename this item",
                     s.fileActions().renameErrorMessage().value_or(""), {okButton()});
    case DialogKind::moveFailure:
        return alert(kind, B::clearing, "Couldn\u2019t organize these items",
                     s.fileActions().moveErrorMessage().value_or(""), {okButton()});
    case DialogKind::moveCollision: {
        // The first plain button is Choose Another Folder, so Return picks that and not the
        // suggested name.
        DialogRequest request = alert(kind, B::watching, "That name already exists in the destination",
                                      moveCollisionMessage(s.fileActions().pendingMediaMoveCollision()),
                                      {cancelButton(), plainButton(kChooseAnotherFolder), plainButton(kUseSuggestedName)});
        // Escape answers Cancel here: nothing moves, and the alert goes.
        request.escapeButton = 0;
        return request;
    }
    case DialogKind::renameCollision:
        // Edit Name is the default at index 1. Unlike the move collision, no escape button is set,
        // so with a watching binding dismiss() leaves this one pending until a button is pressed.
        return alert(kind, B::watching, "That name is already in use",
                     renameCollisionMessage(s.fileActions().pendingMediaRenameCollision()),
                     {cancelButton(), plainButton(kEditName), plainButton(kUseSuggestedName)});
    case DialogKind::fileManagerFailure:
        return alert(kind, B::clearing, "The file manager couldn\u2019t complete the action",
                     s.desktop().fileManagerActionErrorMessage().value_or(""), {okButton()});
    case DialogKind::tagHistoryFailure: {
        const TagHistoryFailure& failure = *s.tags().tagHistoryFailure();
        return alert(kind, B::clearing,
                     failure.redo ? "Couldn\u2019t redo this tag change" : "Couldn\u2019t undo this tag change",
                     failure.message, {okButton()});
    }
    }
    // Not reached for a kind in kOrder, since each has a case above.
    return std::nullopt;
}

// Answers nullopt when nothing was pressed: another dialog is current, the title is unknown or the
// button is disabled. A press that ran gives a future, already finished when the work was done at
// once. The request is built anew, so the title must match the present state: after a second file
// joins the handoff, "Move 1 File to Trash" no longer matches anything.
std::optional<QFuture<void>> DialogPresenter::press(DialogKind kind, std::string_view title) {
    const std::optional<DialogRequest> request = current();
    if (!request || request->kind != kind) return std::nullopt;
    const std::size_t index = indexOf(*request, title);
    if (index == request->buttons.size() || !request->buttons[index].enabled) return std::nullopt;
    return run(kind, request->buttons[index]);
}

// Handles a dialog closed without a button. The order of the checks matters: first whether the
// call still concerns the current dialog, then the escape button, then the binding, and last the
// per-kind clearing.
void DialogPresenter::dismiss(DialogKind kind, const std::optional<Uuid>& requestID) {
    const std::optional<DialogRequest> request = current();
    if (!request || request->kind != kind) return;
    // A caller that passes no ID skips this test. One that passes an ID closes only the
    // presentation that carries it.
    if (requestID && request->requestID != requestID) return;
    // Comes before the binding test because the move collision is watching and yet has an escape
    // button; the other way round, Escape would leave it open. The future is dropped, which loses
    // nothing here: the escape buttons in use are both Cancel, and those finish at once.
    if (request->escapeButton) {
        run(kind, request->buttons[*request->escapeButton]);
        return;
    }
    // A watching dialog may be taken off the screen because its member changed or because a button
    // is already being handled, so its closing by itself clears nothing.
    if (request->binding == DialogBinding::watching) return;
    AppStateAreas& s = m_state;
    // Only clearing kinds without an escape button get this far, so mediaRename has no case. A new
    // clearing kind needs one here, or its member stays set and current() goes on returning it.
    switch (kind) {
    case DialogKind::momentWatchBuilder: s.watches().setMomentWatchBuilderPresentation(std::nullopt); break;
    case DialogKind::tagSheet: s.services().userTags().setPresented(false); break;
    case DialogKind::manageTags: s.tags().setManageTagsPresented(false); break;
    case DialogKind::tagAndMomentRemoval: s.tags().setPendingTagAndMomentRemoval(std::nullopt); break;
    case DialogKind::momentWatchBackup: s.watches().setMomentWatchBackupMessage(std::nullopt); break;
    // The draft stays: the alert opened again shows it until Cancel.
    case DialogKind::momentWatchRename: s.watches().setMomentWatchRenamePresented(false); break;
    case DialogKind::renameFailure: s.fileActions().setRenameErrorMessage(std::nullopt); break;
    case DialogKind::moveFailure: s.fileActions().setMoveErrorMessage(std::nullopt); break;
    case DialogKind::fileManagerFailure: s.desktop().setFileManagerActionErrorMessage(std::nullopt); break;
    case DialogKind::tagHistoryFailure: s.tags().setTagHistoryFailure(std::nullopt); break;
    default: break;
    }
}

// Expects a button taken from the current request, as press() and dismiss() do. Most kinds follow
// one pattern: a confirming button returns the future of the area that does the work, and Cancel
// clears the members here and ends in the ready future at the bottom.
QFuture<void> DialogPresenter::run(DialogKind kind, const DialogButton& button) {
    AppStateAreas& s = m_state;
    // Refers into the caller's request, which is its own copy, so the title stays readable while
    // the calls below change the state.
    const std::string& title = button.title;
    const bool cancels = button.role == DialogButtonRole::cancel;
    switch (kind) {
    case DialogKind::mediaRename:
        if (!cancels) return s.fileActions().commitMediaRename();
        // Quietly when already closed, so nobody hears a change that is none.
        if (s.fileActions().isMediaRenamePresented()) s.fileActions().setMediaRenamePresented(false);
        s.fileActions().setRenamingMediaItem(std::nullopt);
        s.fileActions().setMediaRenameDraft(std::string());
        break;
    case DialogKind::folderTrashHandoff:
        // The two buttons besides Cancel are told apart by identifier, since the files title
        // changes with the count. Any other identifier falls to the reveal branch. All three calls
        // end in the ready future, which doesn't report on work they may have started.
        if (cancels)
            s.fileActions().cancelTrash();
        else if (button.identifier == InteractionID::Confirmation::folderHandoffTrashFiles)
            s.fileActions().moveHandoffFilesOnly();
        else
            s.fileActions().showFolderTrashHandoffInFileManager();
        break;
    case DialogKind::trashConfirmation:
        if (cancels) {
            s.fileActions().cancelTrash();
            break;
        }
        // A set batch request decides for the batch path; otherwise the single request is
        // confirmed.
        return s.fileActions().pendingBatchTrashRequest() ? s.fileActions().confirmBatchMoveToTrash()
                                                          : s.fileActions().confirmMoveToTrash();
    case DialogKind::tagAndMomentRemoval: {
        // Copied before the member is cleared, because the removal below still needs it. Clearing
        // comes first for both buttons, so the dialog is already gone when the work begins.
        const std::optional<BrowserTagRemovalEligibility> removal = s.tags().pendingTagAndMomentRemoval();
        s.tags().setPendingTagAndMomentRemoval(std::nullopt);
        if (cancels || !removal) break;
        // Shared because QPromise can only be moved, while a callback may have to be copied; the
        // lambda also keeps it alive until the work is done. It is started before the call, so a
        // callback that runs at once is fine too. If the callback were dropped without being run,
        // the last copy's destructor would cancel the future instead of leaving it waiting.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        s.tags().removeFileTagsAndMoments(*removal, [promise] { promise->finish(); });
        return promise->future();
    }
    case DialogKind::continuousTranscription:
        if (!cancels) return s.intelligence().confirmPendingTranscriptionEnable();
        s.intelligence().setPendingTranscriptionEnableDirectory(std::nullopt);
        break;
    case DialogKind::visualSearch:
        if (!cancels) return s.search().confirmVisualSearchEnable();
        // Both members go. Clearing the directory alone would close the dialog but leave the
        // request behind in the state.
        s.search().setPendingVisualSearchEnableDirectory(std::nullopt);
        s.search().setPendingVisualSearchRequest(std::nullopt);
        break;
    case DialogKind::explicitTranscription:
        if (!cancels) return s.intelligence().confirmPendingExplicitTranscription();
        s.intelligence().setPendingExplicitTranscription(std::nullopt);
        break;
    case DialogKind::momentWatchBackup: s.watches().setMomentWatchBackupMessage(std::nullopt); break;
    case DialogKind::momentWatchDeletion:
        if (!cancels) return s.watches().confirmMomentWatchDeletion();
        s.watches().setPendingMomentWatchDeletionID(std::nullopt);
        break;
    case DialogKind::unsupportedMomentWatchDeletion:
        if (!cancels) return s.watches().confirmUnsupportedMomentWatchDeletion();
        s.watches().cancelUnsupportedMomentWatchDeletion();
        break;
    case DialogKind::momentWatchRename:
        if (!cancels) return s.watches().commitMomentWatchRename();
        // All three are cleared, so the next rename starts with no ID and an empty draft.
        s.watches().setMomentWatchRenamePresented(false);
        s.watches().setRenamingMomentWatchID(std::nullopt);
        s.watches().setMomentWatchRenameDraft(std::string());
        break;
    // The failure alerts offer only OK, so the button isn't looked at.
    case DialogKind::renameFailure: s.fileActions().setRenameErrorMessage(std::nullopt); break;
    case DialogKind::moveFailure: s.fileActions().setMoveErrorMessage(std::nullopt); break;
    case DialogKind::fileManagerFailure: s.desktop().setFileManagerActionErrorMessage(std::nullopt); break;
    case DialogKind::tagHistoryFailure: s.tags().setTagHistoryFailure(std::nullopt); break;
    case DialogKind::moveCollision:
        if (cancels) {
            s.fileActions().setPendingMediaMoveCollision(std::nullopt);
            break;
        }
        // These two buttons have no identifiers, so the title decides, and any title but the
        // suggested-name one goes to the folder choice. A new button here would need its own test.
        return title == kUseSuggestedName ? s.fileActions().moveUsingSuggestedName()
                                          : s.fileActions().chooseAnotherMoveDestination();
    case DialogKind::renameCollision:
        if (cancels) {
            s.fileActions().setPendingMediaRenameCollision(std::nullopt);
            break;
        }
        if (title == kUseSuggestedName) return s.fileActions().renameMediaWithSuggestedName();
        // Returns no future of its own, unlike the suggested-name branch, so the press counts as
        // finished right away.
        s.fileActions().editCollidingMediaRename();
        break;
    case DialogKind::momentWatchBuilder:
    case DialogKind::tagSheet:
    case DialogKind::manageTags:
    case DialogKind::mergeReview:
        // Their content's own buttons answer them.
        break;
    }
    // Tells press() callers that the button was handled and there is nothing to wait for, as
    // opposed to nullopt for a press that was refused.
    return QtFuture::makeReadyFuture();
}

// Singular for exactly 1: 0 gives "0 files", 1 gives "1 file". The number is written without the
// locale's grouping.
std::string DialogPresenter::counted(std::int64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// The unset case gets a title without a count, so the call is valid even after the removal was
// cleared.
std::string DialogPresenter::tagRemovalTitle(const std::optional<BrowserTagRemovalEligibility>& removal) {
    if (!removal) return "Remove File Tags and Moments?";
    return "Remove tags and Moments from " + counted(removal->totalTaggedFileCount, "file", "files") + "?";
}

std::string DialogPresenter::tagRemovalMessage(const std::optional<BrowserTagRemovalEligibility>& removal) {
    if (!removal) return {};
    return "This removes " + counted(removal->distinctTagCount, "tag", "tags") + " and " +
           counted(removal->momentCount, "Moment", "Moments") + " from " +
           counted(removal->totalTaggedFileCount, "file", "files") +
           ". Original media files won\u2019t be changed. Undo lasts for this session.";
}

// Only a single item is named. The size test also keeps front() away from an empty list, which
// would read "Move 0 Items to Trash?".
std::string DialogPresenter::trashTitle(const std::vector<PendingTrashRequest>& items) {
    if (items.size() == 1) return "Move \u201c" + items.front().displayName + "\u201d to Trash?";
    return "Move " + std::to_string(items.size()) + " Items to Trash?";
}

// When totalFileSize() gives no total, the text says so instead of showing a number.
std::string DialogPresenter::trashSubtitle(const std::vector<PendingTrashRequest>& items, const QLocale& locale) {
    const std::optional<std::int64_t> total = PendingTrashRequest::totalFileSize(items);
    const std::string size = total ? fileSizeText(*total, locale) : "Size unknown";
    return PendingTrashRequest::kindSummary(items) + " \u00b7 " + size;
}

std::string DialogPresenter::trashNote(std::size_t count) {
    return count == 1 ? "You can recover it from the Trash." : "You can recover them from the Trash.";
}

// The folder test comes first, so a folder reads "Folder" even if a size is set. A file of unknown
// size gets an en dash, while a known size of 0 reads "0 bytes".
std::string DialogPresenter::trashRowDetail(const PendingTrashRequest& item, const QLocale& locale) {
    if (item.mediaKind == MediaKind::folder) return "Folder";
    if (!item.fileSize) return "\u2013";
    return fileSizeText(*item.fileSize, locale);
}

std::string DialogPresenter::fileSizeText(std::int64_t bytes, const QLocale& locale) {
    // Qt's untranslated text says "1 bytes".
    if (bytes < 1000) return locale.toString(bytes).toStdString() + (bytes == 1 ? " byte" : " bytes");
    // One decimal in steps of 1000, so 1500000 comes out as 1.5 MB and 2000000 as 2.0 MB before
    // the trimming below.
    QString text = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // Built from the locale's own decimal point and zero, so "2,0 MB" is matched as well. The
    // trailing space ties the match to the end of the number.
    const QString zero = locale.decimalPoint() + locale.zeroDigit() + QLatin1Char(' ');
    // Removes one character less than was matched, which keeps the space: "2.0 MB" becomes "2 MB",
    // and "1.5 MB" has no match and stays.
    if (const qsizetype at = text.indexOf(zero); at >= 0) text.remove(at, zero.size() - 1);
    return text.toStdString();
}

std::string DialogPresenter::trashRowSymbol(MediaKind kind) {
    switch (kind) {
    case MediaKind::folder: return "folder";
    case MediaKind::image: return "photo";
    case MediaKind::video: return "play.rectangle";
    case MediaKind::audio: return "waveform";
    case MediaKind::document: return "doc.text";
    case MediaKind::other: return "doc.questionmark";
    }
    // For a value outside the enumerators; it gives the same symbol as other.
    return "doc.questionmark";
}

// One row per item in the order given, with duplicates kept. The row's identifier is built from
// the display name alone, so for files of the same name in different folders the url is what tells
// the rows apart.
std::vector<DialogListRow> DialogPresenter::trashRows(const std::vector<PendingTrashRequest>& items,
                                                      const QLocale& locale) {
    std::vector<DialogListRow> rows;
    rows.reserve(items.size());
    for (const PendingTrashRequest& item : items)
        rows.push_back({item.url, InteractionID::Confirmation::trashRow(item.displayName), item.displayName,
                        trashRowSymbol(item.mediaKind), trashRowDetail(item, locale)});
    return rows;
}

// 24 for each row plus 8: 1 item gives 32 and 11 give 272. From 12 on the height stays at 288, and
// the list has to scroll. Testing the count first also keeps the cast to int in range for a huge
// one.
int DialogPresenter::trashListHeight(std::size_t count) {
    return count >= 12 ? 288 : static_cast<int>(24 * count + 8);
}

// Used only when there are files; requestFor() leaves the button out for 0.
std::string DialogPresenter::handoffFilesButtonTitle(std::size_t fileCount) {
    if (fileCount == 1) return "Move 1 File to Trash";
    return "Move " + std::to_string(fileCount) + " Files to Trash";
}

// Names the folders only when the files button stands beside it, where a bare "Show" could mean
// either.
std::string DialogPresenter::handoffRevealButtonTitle(std::size_t fileCount) {
    return fileCount > 0 ? "Show Folders in File Manager" : "Show in File Manager";
}

// Empty for an unset collision, as in renameCollisionMessage(), so neither dereferences a missing
// value.
std::string DialogPresenter::moveCollisionMessage(const std::optional<PendingMediaMoveCollision>& collision) {
    if (!collision) return {};
    return "A file or transcript with this name already exists. Move this media-and-transcript pair as \u201c" +
           collision->suggestedName + "\u201d?";
}

std::string DialogPresenter::renameCollisionMessage(const std::optional<PendingMediaRenameCollision>& collision) {
    if (!collision) return {};
    return "\u201c" + collision->attemptedName + "\u201d already exists. Use \u201c" + collision->suggestedName +
           "\u201d to keep both the existing file and this media-and-transcript pair.";
}

// One existing transcript is enough: five chosen files of which one has a transcript read "Replace
// and Transcribe". An unset preflight falls back to "Transcribe Once".
std::string DialogPresenter::explicitTranscriptionButtonTitle(
    const std::optional<TranscriptionSelectionPreflight>& preflight) {
    return preflight && !preflight->existingTranscriptURLs.empty() ? "Replace and Transcribe" : "Transcribe Once";
}

// Judges the draft text alone; a name that is already taken is dealt with by the rename collision
// dialog.
bool DialogPresenter::canConfirmMediaRename(const std::string& draft) { return MediaCompanionPlan::isUsableName(draft); }

// Blank drafts are refused, but the draft isn't trimmed here: " a" passes with its space.
bool DialogPresenter::canConfirmMomentWatchRename(const std::string& draft) { return hasText(draft); }

}  // namespace tovrin
