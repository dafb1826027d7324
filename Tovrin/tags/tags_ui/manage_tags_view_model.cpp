/*
 * Loads the tag summaries, derives what the sheet displays from them, and passes the user's
 * changes to the tag controller. A read goes from the controller's store lookup to a launched task
 * and back to the model, where new summaries or a new filter rebuild the table rows. Renames and
 * deletes do not touch the summaries here; a change of the controller's state starts a fresh load
 * instead. Work that finishes later holds a QPointer, so the model may go away meanwhile. Rename,
 * delete and restore take two steps: one call sets the pending property, and a commit, choice or
 * cancel clears it.
 */
#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"

#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/core/thread_call.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace tovrin {
namespace {

// The labels contain characters such as the ellipsis and curly quotes, so they are decoded as
// UTF-8.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Answers the row model's data requests. The name column returns from its own switch, so the code
// below it sees only count columns: a tag with 12 files, 3 ranges and 2 folders displays "3" under
// Moments.
QVariant cell(const UserTagSummary& tag, int column, int role) {
    using Model = ManageTagsViewModel;
    if (column == Model::tagColumn) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return QString::fromStdString(tag.name);
        case KeyedItemModel::AccessibilityIdentifierRole:
        case Qt::AccessibleDescriptionRole: return QString::fromStdString(InteractionID::TagManager::tag(tag.name));
        case Model::UnusedRole: return tag.files == 0;
        case Model::NameColorRole: return static_cast<int>(Model::nameColorRole(tag));
        default: return {};
        }
    }
    // Folders is the fallback for every column not tested here, so a new column needs its own
    // branch.
    const std::int64_t count = column == Model::filesColumn   ? tag.files
                               : column == Model::momentsColumn ? tag.ranges
                                                                : tag.folders;
    switch (role) {
    case Qt::DisplayRole: return QString::number(count);  // plain decimal, no grouping
    case Model::CountRole: return QVariant::fromValue<qint64>(count);
    default: return {};
    }
}

}  // namespace

QString ShowFilesControl::title() const {
    return text(kind == Kind::button ? manageTagsText::showFiles : manageTagsText::showFilesIn);
}

// Rows are keyed by tag id rather than name, so a renamed tag keeps its key. The header titles
// must stay in the order of the Column enum.
ManageTagsViewModel::ManageTagsViewModel(TagsModel& tagsArea, UserTagController& tagController, QObject* parent)
    : ObservableObject(parent), m_tagsArea(tagsArea), m_tagController(tagController),
      m_rows(std::make_unique<KeyedListModel<UserTagSummary>>(
          [](const UserTagSummary& tag) { return QString::fromStdString(tag.id.string()); }, cell, columnCount)) {
    m_rows->setHeaders({text(manageTagsText::tagColumn), text(manageTagsText::filesColumn),
                        text(manageTagsText::momentsColumn), text(manageTagsText::foldersColumn)});
    // A check may already be running when the model is created. Recording that now lets
    // controllerChanged() notice its end even if no further progress step arrives.
    m_checkRunning = tags().verificationProgress().has_value();
    // Listening to its own changes keeps the rows in step with both inputs, so neither load() nor
    // setFilter() has to rebuild them.
    connect(this, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == summariesKey || id == filterKey) applyRows();
    });
    connect(&tags(), &ObservableObject::changed, this, [this](PropertyId id) { controllerChanged(id); });
}

ManageTagsViewModel::~ManageTagsViewModel() = default;

void ManageTagsViewModel::applyRows() { m_rows->apply(filteredSummaries()); }

void ManageTagsViewModel::controllerChanged(PropertyId id) {
    if (id == UserTagController::stateKey) {
        load();
    } else if (id == UserTagController::verificationProgressKey) {
        // Only the edge from running to ended counts, not every progress step.
        const bool running = tags().verificationProgress().has_value();
        // Must be worked out before the flag is overwritten. With progress present, present, then
        // absent, this gives false, false, true, so one load follows the whole check.
        const bool ended = m_checkRunning && !running;
        m_checkRunning = running;
        if (ended) {
            const QPointer<ManageTagsViewModel> self(this);
            load([self] {
                if (self) self->loadFolders();
            });
        }
    }
}

// ---- Opening and reads --------------------------------------------------------

void ManageTagsViewModel::open() {
    if (m_opened) return;
    m_opened = true;
    // The initial filter is used up: it is copied first and then cleared, so it applies to one
    // opening only. An empty one leaves the current filter alone.
    if (!m_tagsArea.manageTagsInitialFilter().empty()) {
        setFilter(QString::fromStdString(m_tagsArea.manageTagsInitialFilter()));
        m_tagsArea.setManageTagsInitialFilter(std::string());
    }
    const QPointer<ManageTagsViewModel> self(this);
    // The check starts after the load has ended, even a failed one. When its progress ends,
    // controllerChanged() loads again and then looks up the folders.
    load([self] {
        if (self) self->tags().refreshAvailability();
    });
}

void ManageTagsViewModel::load(std::function<void()> then) {
    const QPointer<ManageTagsViewModel> self(this);
    // A count rather than a flag, because loads can overlap: if the state changes during the
    // opening load this is 2, and isLoading() stays true until both have finished.
    ++m_loadsRunning;
    // Each path that still finds the model alive ends here. The count drops before the signal, so
    // a listener to loadFinished sees the current isLoading(). If the model is gone, `then` is not
    // run.
    const auto finish = [then](ManageTagsViewModel& model, bool failed) {
        --model.m_loadsRunning;
        if (failed) model.tags().setErrorMessage(std::string(manageTagsText::loadFailed));
        emit model.loadFinished();
        if (then) then();
    };
    tags().resolvedStore([self, finish](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
        if (!self) return;
        if (error || !store) {
            finish(*self, true);
            return;
        }
        // Read before the launch so that the task gets a plain bool and does not touch the
        // controller's state itself.
        const bool needsArchive = self->tags().state().tags.empty();
        self->tags().launcher().launch("manage-tags.load", [self, store, needsArchive, finish](std::stop_token) {
            std::optional<std::vector<UserTagSummary>> rows;
            std::optional<UserTagArchive> archive;
            bool failed = false;
            // Exceptions become a flag here instead of leaving the task. If summaries() throws,
            // the archive is not read, both results stay empty and the old rows remain.
            try {
                rows = store->summaries(std::nullopt);
                if (needsArchive) archive = store->archive();
            } catch (...) {
                failed = true;
            }
            postWhileAlive(self, [rows = std::move(rows), archive = std::move(archive), failed,
                                  finish](ManageTagsViewModel& model) {
                // The rows replace what was shown even when the archive read then failed.
                if (rows) model.m_summaries.set(*rows);
                // Tested a second time because the state may have been filled while the task ran;
                // a newer state must not be replaced by this archive.
                if (archive && model.tags().state().tags.empty()) model.tags().setState(*archive);
                finish(model, failed);
            });
        });
    });
}

void ManageTagsViewModel::loadFolders() {
    const auto selected = selection();
    // Without a selection the answer is immediate: foldersLoaded is emitted before this call
    // returns.
    if (!selected) {
        m_folders.set({});
        emit foldersLoaded();
        return;
    }
    const QPointer<ManageTagsViewModel> self(this);
    tags().tagFolderPaths(*selected, [self](std::vector<std::string> paths, std::exception_ptr error) {
        if (!self) return;
        // A failed lookup counts as no folders, so the footer falls back to the plain button.
        self->m_folders.set(error ? std::vector<std::string>() : std::move(paths));
        emit self->foldersLoaded();
    });
}

// ---- State and derived values ---------------------------------------------------

void ManageTagsViewModel::setFilter(const QString& filter) { m_filter.set(filter); }

// The id is not checked against the summaries. For an unknown one, selectedSummary() and
// footerShowFiles() are empty.
void ManageTagsViewModel::setSelection(const std::optional<Uuid>& selection) {
    if (m_selection.set(selection)) loadFolders();
}

// Matches anywhere in the name, ignoring case, and keeps the order: "bea" finds "Beach". The
// filter is not trimmed, so "bea " with a trailing space does not.
std::vector<UserTagSummary> ManageTagsViewModel::filtered(const std::vector<UserTagSummary>& summaries,
                                                          const QString& filter) {
    if (filter.isEmpty()) return summaries;
    std::vector<UserTagSummary> rows;
    std::copy_if(summaries.begin(), summaries.end(), std::back_inserter(rows), [&](const UserTagSummary& tag) {
        return QString::fromStdString(tag.name).contains(filter, Qt::CaseInsensitive);
    });
    return rows;
}

// Returns a copy, which stays valid when a later load replaces the summaries.
std::optional<UserTagSummary> ManageTagsViewModel::summary(const Uuid& id) const {
    for (const auto& tag : summaries())
        if (tag.id == id) return tag;
    return std::nullopt;
}

// The selection can outlast its tag: after a load without that tag the id is still set, but this
// returns nothing.
std::optional<UserTagSummary> ManageTagsViewModel::selectedSummary() const {
    const auto& selected = selection();
    return selected ? summary(*selected) : std::nullopt;
}

bool ManageTagsViewModel::isEnabled() const { return !tags().isBusy(); }

std::optional<QString> ManageTagsViewModel::errorText() const {
    const auto& message = tags().errorMessage();
    if (!message) return std::nullopt;
    return QString::fromStdString(*message);
}

// A menu needs at least two folders; with none or one, the button is enough. Two folders
// "/a/Trips" and "/b/Trips" give two items both titled "Trips", told apart only by their path.
ShowFilesControl ManageTagsViewModel::showFilesControl(const UserTagSummary& tag,
                                                       const std::vector<std::string>& folders) {
    ShowFilesControl control;
    if (folders.size() < 2) {
        control.kind = ShowFilesControl::Kind::button;
        control.enabled = tag.files > 0;
        return control;
    }
    control.kind = ShowFilesControl::Kind::menu;
    for (const auto& path : folders)
        control.items.push_back(
            {QString::fromStdString(std::filesystem::path(path).filename().string()), path});
    return control;
}

std::optional<ShowFilesControl> ManageTagsViewModel::footerShowFiles() const {
    const auto tag = selectedSummary();
    if (!tag) return std::nullopt;
    return showFilesControl(*tag, folders());
}

std::vector<ManageTagsMenuItem> ManageTagsViewModel::contextMenu(const UserTagSummary& tag) {
    using Action = ManageTagsMenuItem::Action;
    // Rename and delete stay enabled for a tag without files, since an unused tag can still be
    // changed.
    return {{Action::showFiles, text(manageTagsText::showFiles), tag.files > 0, false},
            {Action::rename, text(manageTagsText::rename), true, false},
            {Action::none, QString(), true, false},
            {Action::delete_, text(manageTagsText::delete_), true, true}};
}

std::vector<ManageTagsMenuItem> ManageTagsViewModel::contextMenu(const std::vector<Uuid>& rows) const {
    if (rows.empty()) return {};
    const auto tag = summary(rows.front());
    return tag ? contextMenu(*tag) : std::vector<ManageTagsMenuItem>();
}

// Only a count of 1 takes the singular, so 0 gives "0 unavailable files".
QString ManageTagsViewModel::unavailableTitle(std::size_t count) {
    return QString::number(count) + QStringLiteral(" unavailable ") +
           (count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QString ManageTagsViewModel::locateTitle(const UserTagUnavailable& unavailable) {
    const std::string name = std::filesystem::path(unavailable.source.path).filename().string();
    return QString::fromStdString(unavailable.reason) + QString::fromUtf8(": Locate \u201C") +
           QString::fromStdString(name) + QString::fromUtf8("\u201D\u2026");
}

// Without a tag the quotes are simply empty, so the title can be asked for while no delete is
// pending.
QString ManageTagsViewModel::deleteTitle(const std::optional<UserTagSummary>& tag) {
    return QString::fromUtf8("Delete \u201C") + (tag ? QString::fromStdString(tag->name) : QString()) +
           QString::fromUtf8("\u201D?");
}

// ---- Actions ----------------------------------------------------------------

void ManageTagsViewModel::beginRename(const Uuid& id) {
    const auto tag = summary(id);
    if (!tag) return;
    // The name is set before the pending tag, so whatever reacts to renamingKey already finds the
    // text to edit.
    m_newName.set(QString::fromStdString(tag->name));
    m_renaming.set(tag);
}

void ManageTagsViewModel::commitRename() {
    // A copy, taken before the property is cleared on the next line; the id is still needed
    // afterwards.
    const auto tag = renaming();
    m_renaming.set(std::nullopt);  // the alert closes before the change completes
    if (!tag) return;
    const auto& known = tags().state().tags;
    // The tag may have left the controller's state while the alert was open. In that case nothing
    // is requested.
    if (std::none_of(known.begin(), known.end(), [&](const UserTag& t) { return t.id == tag->id; })) return;
    // The text as typed: the store trims and checks it.
    tags().requestChange(UserTagController::makeRenameTagChange(tag->id, newName().toStdString()));
}

void ManageTagsViewModel::cancelRename() { m_renaming.set(std::nullopt); }

void ManageTagsViewModel::beginDelete(const Uuid& id) {
    if (const auto tag = summary(id)) m_deleting.set(tag);
}

void ManageTagsViewModel::commitDelete() {
    // Copied before clearing, as in commitRename(), and checked against the controller's state in
    // the same way.
    const auto tag = deleting();
    m_deleting.set(std::nullopt);
    if (!tag) return;
    const auto& known = tags().state().tags;
    if (std::none_of(known.begin(), known.end(), [&](const UserTag& t) { return t.id == tag->id; })) return;
    tags().requestChange(UserTagController::makeDeleteTagChange(tag->id));
}

void ManageTagsViewModel::cancelDelete() { m_deleting.set(std::nullopt); }

void ManageTagsViewModel::showFiles(const Uuid& id, const std::optional<std::string>& folder) {
    std::optional<QUrl> url;
    // Needs the whole folder path, as in ShowFilesControl::Item::path; the item's title is only
    // the last component. Without a folder the URL stays unset.
    if (folder) url = QUrl::fromLocalFile(QString::fromStdString(*folder));
    m_tagsArea.filterBrowserByTag(id, url);
}

void ManageTagsViewModel::exportBackup() { tags().exportTagsBackup(); }

void ManageTagsViewModel::requestRestore() { m_restoring.set(true); }

// The continuation holds the controller and not this model, so the restore can still follow if the
// sheet is destroyed during the backup.
void ManageTagsViewModel::backUpFirst() {
    m_restoring.set(false);
    // The controller runs this only once the backup file was written.
    tags().exportTagsBackup([controller = QPointer<UserTagController>(&tags())] {
        if (controller) controller->importTagsBackup();
    });
}

void ManageTagsViewModel::chooseBackup() {
    m_restoring.set(false);
    tags().importTagsBackup();
}

void ManageTagsViewModel::cancelRestore() { m_restoring.set(false); }

void ManageTagsViewModel::locate(std::size_t index) {
    const auto& unavailable = tags().unavailableSources();
    // The list may have become shorter since the index was taken; an index past its end is
    // ignored.
    if (index >= unavailable.size()) return;
    // Copied because locating may change the list, which would leave a reference into it dangling.
    const UserTagSource source = unavailable[index].source;
    tags().locateSource(source);
}

void ManageTagsViewModel::done() { m_tagsArea.setManageTagsPresented(false); }

}  // namespace tovrin
