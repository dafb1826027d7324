#pragma once
// What the Manage Tags sheet shows and does, without widgets: the tag rows
// with their filter and selection, the folders of the selected tag, the
// footer, the menus and alerts, and every read and change, all through the
// application's tag controller. ManageTagsView draws it.
//
//   ManageTagsViewModel model(tags, tagController);
//   model.open();                       // initial filter, load, availability check
//   model.setFilter("beach");
//   model.setSelection(id);             // the folder lookup follows
//   model.beginRename(id); model.setNewName("Shore"); model.commitRename();
//
// Each trigger starts its own work and none is cancelled: the load or
// folder lookup that finishes last wins. Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TagsModel;
class UserTagController;

namespace manageTagsText {
inline constexpr char title[] = "Manage Tags";
inline constexpr char filterPlaceholder[] = "Find a tag";
inline constexpr char tagColumn[] = "Tag";
inline constexpr char filesColumn[] = "Files";
inline constexpr char momentsColumn[] = "Moments";
inline constexpr char foldersColumn[] = "Folders";
inline constexpr char unused[] = "Unused";
inline constexpr char empty[] = "Select files and choose Tags\u2026 to add tags.";
inline constexpr char backup[] = "Backup";
inline constexpr char exportBackup[] = "Export Tags Backup\u2026";
inline constexpr char restoreBackup[] = "Restore Tags Backup\u2026";
inline constexpr char rename[] = "Rename\u2026";
inline constexpr char delete_[] = "Delete\u2026";
inline constexpr char showFiles[] = "Show Files";
inline constexpr char showFilesIn[] = "Show Files In";
inline constexpr char done[] = "Done";
inline constexpr char renameTitle[] = "Rename Tag";
inline constexpr char renameMessage[] = "Renames the tag on every file and Moment.";
inline constexpr char renamePlaceholder[] = "Tag name";
inline constexpr char cancel[] = "Cancel";
inline constexpr char renameButton[] = "Rename";
inline constexpr char deleteMessage[] = "Removes this tag from every file and Moment.";
inline constexpr char deleteButton[] = "Delete";
inline constexpr char restoreTitle[] = "Restore Tags Backup?";
inline constexpr char restoreMessage[] =
    "Restoring replaces this computer\u2019s tags with the backup. Back up first to keep a copy of your current tags.";
inline constexpr char backUpFirst[] = "Back Up First\u2026";
inline constexpr char chooseBackup[] = "Choose Backup\u2026";
inline constexpr char loadFailed[] = "Tags could not be read.";
}  // namespace manageTagsText

// The footer's control for the selected tag's files.
struct ShowFilesControl {
    enum class Kind { button = 1, menu };
    struct Item {
        QString title;     // the folder's last component
        std::string path;  // the whole folder path
        friend bool operator==(const Item&, const Item&) = default;
    };
    Kind kind = Kind::button;
    bool enabled = true;      // the button: false for a tag without files
    std::vector<Item> items;  // the menu: one per folder, in list order
    QString title() const;
    friend bool operator==(const ShowFilesControl&, const ShowFilesControl&) = default;
};

// One entry of the table's context menu.
struct ManageTagsMenuItem {
    enum class Action { none = 0, showFiles, rename, delete_ };
    Action action = Action::none;  // none: the divider
    QString title;
    bool enabled = true;
    bool destructive = false;
    friend bool operator==(const ManageTagsMenuItem&, const ManageTagsMenuItem&) = default;
};

class ManageTagsViewModel final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        summariesKey = 1,
        filterKey,
        selectionKey,
        renamingKey,
        newNameKey,
        deletingKey,
        restoringKey,
        foldersKey,
    };
    // Roles of the table model beyond the display text.
    enum Role : int {
        UnusedRole = Qt::UserRole + 0x4C00,  // the name cell of a tag without files
        NameColorRole,                       // the name cell's TovrinColorRole, as int
        CountRole,                           // the count cells' number
    };
    enum Column : int { tagColumn = 0, filesColumn, momentsColumn, foldersColumn, columnCount };

    // The tags area holds the sheet's presentation and the tag filter; the
    // controller does every read and change of the tags.
    ManageTagsViewModel(TagsModel& tagsArea, UserTagController& tagController, QObject* parent = nullptr);
    ~ManageTagsViewModel() override;

    UserTagController& tags() const { return m_tagController; }

    // ---- Opening and reads

    // Once, when the sheet is first shown: takes the initial filter, loads,
    // then starts the availability check.
    void open();
    // Summaries of the whole library, and the archive into an empty
    // controller state; a failure shows manageTagsText::loadFailed and keeps
    // the rows. `then` runs after it, on success or failure.
    void load(std::function<void()> then = {});
    // The selected tag's folders, or none (also on failure).
    void loadFolders();
    // Whether a load has been started and not finished.
    bool isLoading() const { return m_loadsRunning > 0; }

    // ---- State

    const std::vector<UserTagSummary>& summaries() const { return m_summaries.get(); }
    const QString& filter() const { return m_filter.get(); }
    void setFilter(const QString& filter);
    const std::optional<Uuid>& selection() const { return m_selection.get(); }
    void setSelection(const std::optional<Uuid>& selection);
    const std::vector<std::string>& folders() const { return m_folders.get(); }
    const std::optional<UserTagSummary>& renaming() const { return m_renaming.get(); }
    const QString& newName() const { return m_newName.get(); }
    void setNewName(const QString& name) { m_newName.set(name); }
    const std::optional<UserTagSummary>& deleting() const { return m_deleting.get(); }
    bool isRestoring() const { return m_restoring.get(); }

    // ---- Derived

    static std::vector<UserTagSummary> filtered(const std::vector<UserTagSummary>& summaries, const QString& filter);
    std::vector<UserTagSummary> filteredSummaries() const { return filtered(summaries(), filter()); }
    // From all rows, not only the shown ones.
    std::optional<UserTagSummary> selectedSummary() const;
    std::optional<UserTagSummary> summary(const Uuid& id) const;
    bool showsEmptyText() const { return summaries().empty(); }
    bool isEnabled() const;
    std::optional<QString> errorText() const;

    static ShowFilesControl showFilesControl(const UserTagSummary& tag, const std::vector<std::string>& folders);
    // Present only while a tag is selected.
    std::optional<ShowFilesControl> footerShowFiles() const;
    static std::vector<ManageTagsMenuItem> contextMenu(const UserTagSummary& tag);
    // For the first of the rows the menu opened on; empty when it is gone.
    std::vector<ManageTagsMenuItem> contextMenu(const std::vector<Uuid>& rows) const;

    // "3 unavailable files", "1 unavailable file".
    static QString unavailableTitle(std::size_t count);
    // "Drive disconnected: Locate “clip.mov”…"
    static QString locateTitle(const UserTagUnavailable& unavailable);
    // "Delete “Beach”?"
    static QString deleteTitle(const std::optional<UserTagSummary>& tag);
    static TovrinColorRole nameColorRole(const UserTagSummary& tag) {
        return tag.files == 0 ? TovrinColorRole::secondaryText : TovrinColorRole::primaryText;
    }

    // The table's rows (the filtered summaries), four columns.
    KeyedListModel<UserTagSummary>& rows() const { return *m_rows; }

    // ---- Actions

    void beginRename(const Uuid& id);
    void commitRename();
    void cancelRename();
    void beginDelete(const Uuid& id);
    void commitDelete();
    void cancelDelete();
    void showFiles(const Uuid& id, const std::optional<std::string>& folder = std::nullopt);
    void exportBackup();
    void requestRestore();
    void backUpFirst();
    void chooseBackup();
    void cancelRestore();
    // The unavailable file at this place of the controller's list.
    void locate(std::size_t index);
    void done();

signals:
    // A load ended (after its results were applied, or its failure shown).
    void loadFinished();
    // A folder lookup ended and folders holds its result.
    void foldersLoaded();

private:
    void applyRows();
    void controllerChanged(PropertyId id);

    TagsModel& m_tagsArea;
    UserTagController& m_tagController;
    Property<std::vector<UserTagSummary>> m_summaries{*this, summariesKey};
    Property<QString> m_filter{*this, filterKey};
    Property<std::optional<Uuid>> m_selection{*this, selectionKey};
    Property<std::optional<UserTagSummary>> m_renaming{*this, renamingKey};
    Property<QString> m_newName{*this, newNameKey};
    Property<std::optional<UserTagSummary>> m_deleting{*this, deletingKey};
    Property<bool> m_restoring{*this, restoringKey, false};
    Property<std::vector<std::string>> m_folders{*this, foldersKey};
    std::unique_ptr<KeyedListModel<UserTagSummary>> m_rows;
    bool m_checkRunning = false;  // whether the availability check's progress was present
    bool m_opened = false;
    int m_loadsRunning = 0;
};

}  // namespace tovrin
