#pragma once
// Which sheet or alert the library window shows: the pending members of the
// application state, taken in one fixed order, give at most one
// DialogRequest (its kind, texts, buttons with their roles, the default and
// the one Escape presses, identifiers, a text field or an item list); what
// the user does goes back through press() and dismiss(), which change the
// members. The window keeps no dialog state of its own: it shows current()
// and reports.
//
//   DialogPresenter presenter(state);
//   if (const auto request = presenter.current()) show(*request);
//   presenter.press(DialogKind::trashConfirmation, "Move to Trash");  // starts the move
//   presenter.dismiss(DialogKind::trashConfirmation);  // Escape or a close: the request stays
//
// Two kinds of binding: a clearing dialog's dismissal clears its member, a
// watching dialog ignores a dismissal, so only a button answers it. Every
// text builder below is pure. Main thread only.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/appstate/tags/tags_values.h"

#include <QFuture>
#include <QLocale>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// In the order the window stacks them: the first one pending is shown.
enum class DialogKind {
    momentWatchBuilder = 1,
    tagSheet,
    mediaRename,
    manageTags,
    folderTrashHandoff,
    trashConfirmation,
    tagAndMomentRemoval,
    continuousTranscription,
    visualSearch,
    explicitTranscription,
    momentWatchBackup,
    momentWatchDeletion,
    unsupportedMomentWatchDeletion,
    momentWatchRename,
    renameFailure,
    moveFailure,
    moveCollision,
    renameCollision,
    fileManagerFailure,
    tagHistoryFailure,
    mergeReview,
};

// "momentWatchBuilder", "tagSheet", … as the enumerators are spelt.
std::string_view dialogKindName(DialogKind kind);

enum class DialogBinding { clearing = 1, watching };
enum class DialogButtonRole { plain = 1, cancel, destructive };
// An alert is a message box; a sheet is a dialog of its own content.
enum class DialogStyle { alert = 1, sheet };

struct DialogButton {
    std::string title;
    DialogButtonRole role = DialogButtonRole::plain;
    std::string identifier;  // empty: none
    bool enabled = true;
    friend bool operator==(const DialogButton&, const DialogButton&) = default;
};

// A single-line field whose text lives in the state.
struct DialogTextField {
    std::string placeholder;
    std::string text;
    std::string identifier;  // empty: none
    friend bool operator==(const DialogTextField&, const DialogTextField&) = default;
};

// One row of the trash sheets' item list.
struct DialogListRow {
    std::string key;         // the item's URL, one row each
    std::string identifier;  // "confirmation.trash.row." + display name
    std::string displayName;
    std::string symbol;
    std::string detail;  // "Folder", "–" or the size
    friend bool operator==(const DialogListRow&, const DialogListRow&) = default;
};

struct DialogRequest {
    DialogKind kind = DialogKind::mediaRename;
    DialogBinding binding = DialogBinding::clearing;
    DialogStyle style = DialogStyle::alert;
    std::string title;
    std::string subtitle;
    std::string message;
    std::string note;
    std::string symbol;  // the sheet header's symbol; empty: none
    std::vector<DialogButton> buttons;
    std::optional<std::size_t> defaultButton;  // Return presses it while it is enabled
    std::optional<std::size_t> escapeButton;   // Escape presses it; none: Escape is a dismissal
    std::optional<DialogTextField> field;
    std::vector<DialogListRow> rows;
    std::string listIdentifier;
    int listHeight = 0;
    // The Moment Watch builder's request: a new one is a new sheet, and a
    // dismissal names the one it closes.
    std::optional<Uuid> requestID;
    friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

class DialogPresenter {
public:
    explicit DialogPresenter(AppStateAreas& state, QLocale locale = QLocale());

    AppStateAreas& state() const { return m_state; }

    // The dialog the pending members ask for, the first in DialogKind order; none when nothing is pending.
    std::optional<DialogRequest> current() const;
    // Whether that kind's member is pending (its dialog may still wait behind an earlier one).
    bool isPending(DialogKind kind) const;
    // The properties current() reads, by the area that holds them; the tag
    // controller's presentation flag is read too (UserTagController::isPresentedKey).
    std::vector<Binder::Sources> observedProperties() const;

    // The button of that title in the current dialog of that kind, when it
    // is enabled: its action runs (the future ends with an awaited
    // operation, else is finished). Nothing for another kind, an unknown
    // title or a disabled button.
    std::optional<QFuture<void>> press(DialogKind kind, std::string_view title);
    // Escape or a close by the window manager: the Escape button when the
    // dialog has one, else a clearing dialog's member is cleared and a
    // watching one's is left. Nothing when that kind is not pending. With a
    // requestID (the builder's), nothing unless that request is still the
    // one shown: a sheet closing late never closes the request that replaced it.
    void dismiss(DialogKind kind, const std::optional<Uuid>& requestID = std::nullopt);

    // ---- Texts, pure; the singular exactly at 1.
    // "1 file", "3 files".
    static std::string counted(std::int64_t count, std::string_view singular, std::string_view plural);
    static std::string tagRemovalTitle(const std::optional<BrowserTagRemovalEligibility>& removal);
    static std::string tagRemovalMessage(const std::optional<BrowserTagRemovalEligibility>& removal);
    // "Move “name” to Trash?" for one, else "Move N Items to Trash?".
    static std::string trashTitle(const std::vector<PendingTrashRequest>& items);
    // The kind summary, " · ", then the total size or "Size unknown".
    static std::string trashSubtitle(const std::vector<PendingTrashRequest>& items, const QLocale& locale);
    static std::string trashNote(std::size_t count);
    // "Folder" for a folder, "–" for an unknown size, else the size (SI units).
    // Bytes in SI units with one decimal, none when it is 0: "1 byte", "999 bytes", "1.5 kB", "2 MB".
    static std::string fileSizeText(std::int64_t bytes, const QLocale& locale);
    static std::string trashRowDetail(const PendingTrashRequest& item, const QLocale& locale);
    static std::string trashRowSymbol(MediaKind kind);
    static std::vector<DialogListRow> trashRows(const std::vector<PendingTrashRequest>& items, const QLocale& locale);
    // min(24 n + 8, 288): the list scrolls from 12 items on.
    static int trashListHeight(std::size_t count);
    static std::string handoffFilesButtonTitle(std::size_t fileCount);
    static std::string handoffRevealButtonTitle(std::size_t fileCount);
    static std::string moveCollisionMessage(const std::optional<PendingMediaMoveCollision>& collision);
    static std::string renameCollisionMessage(const std::optional<PendingMediaRenameCollision>& collision);
    static std::string explicitTranscriptionButtonTitle(const std::optional<TranscriptionSelectionPreflight>& preflight);
    // The rename sheet's Rename: only for a name the rename can use.
    static bool canConfirmMediaRename(const std::string& draft);
    // The Moment Watch rename's Rename: only for a draft with more than white space.
    static bool canConfirmMomentWatchRename(const std::string& draft);

    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kOK = "OK";
    static constexpr const char* kMoveToTrash = "Move to Trash";
    static constexpr const char* kRemove = "Remove";
    static constexpr const char* kDeleteWatch = "Delete Watch";
    static constexpr const char* kEditName = "Edit Name";
    static constexpr const char* kUseSuggestedName = "Use Suggested Name";
    static constexpr const char* kChooseAnotherFolder = "Choose Another Folder";

private:
    std::optional<DialogRequest> requestFor(DialogKind kind) const;
    QFuture<void> run(DialogKind kind, const DialogButton& button);

    AppStateAreas& m_state;
    QLocale m_locale;
};

}  // namespace tovrin
