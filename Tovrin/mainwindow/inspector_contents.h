#pragma once
// The contents of the inspector's sections, drawn from the plain values of
// inspector_section_contents.h: labelled and path rows, the file action
// buttons, the folder's capability switches, the transcription controls
// (following the coordinator's sets on their own), the selection summary,
// the viewer rows (bound to the viewer's own properties, so a playback tick
// refreshes them and nothing else), and the outline and page lists as item
// views (a 5,000-page document makes no 5,000 widgets).
//
//   InspectorStateActionCalls calls(state);
//   section->addWidget(inspectorContentWidget(fileInfoContent(...), calls));
//
// Main thread only; the state and the calls must outlive what is made here.

#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_task.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tovrin {

class AppStateAreas;

// The window's calls: the state's operations; Copy Path puts the path on
// the clipboard as its one plain-text format (the X11 selection untouched).
class InspectorStateActionCalls final : public InspectorActionCalls {
public:
    explicit InspectorStateActionCalls(AppStateAreas& state) : m_state(state) {}
    void revealInFileManager(const std::filesystem::path& url) override;
    void openFolderInFileManager(const std::filesystem::path& url) override;
    void copyPath(const std::string& path) override;
    void transcribeItems(const std::vector<FileItem>& items) override;
    void transcribeSelectedOrFocused() override;
    void setAutomaticTranscriptionExcluded(const std::filesystem::path& url, bool excluded) override;
    void performCapabilityAction(const InspectorFolderIntelligenceCapability& capability,
                                 const std::filesystem::path& folder) override;
    void manageFolderIntelligence() override;
    void jumpToOutlineEntry(const DocumentOutline::Target& target) override;
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override;

private:
    AppStateAreas& m_state;
};

// Rows, capability rows, the buttons in one 8-point row, the footer.
QWidget* inspectorContentWidget(const InspectorContent& content, InspectorActionCalls& calls);
// What the state holds for the item: type facts, observed availability, the image viewer's facts.
InspectorContent fileInfoContentOf(AppStateAreas& state, const FileItem& item);
InspectorViewerFacts viewerFactsOf(const AppStateAreas& state);

// The transcription controls of one video or audio file: rebuilt when the
// coordinator's statuses, enabled folders or exclusions change; the sidecar
// is looked for off the main thread (a stalled network mount never holds up
// the window), "Transcribe Once" showing until it answers.
class InspectorTranscriptionControls final : public QWidget {
    Q_OBJECT
public:
    InspectorTranscriptionControls(AppStateAreas& state, FileItem item, InspectorActionCalls& calls, TaskLauncher& launcher,
                                   QWidget* parent = nullptr);
    const InspectorTranscriptionFacts& facts() const { return m_facts; }

private:
    void refresh();

    AppStateAreas& m_state;
    FileItem m_item;
    InspectorActionCalls& m_calls;
    std::string m_resolvedFile;
    std::string m_resolvedParent;
    std::optional<bool> m_sidecar;
    InspectorTranscriptionFacts m_facts;
    InspectorContent m_shown;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column;
    std::unique_ptr<KeyedTask<std::filesystem::path, bool>> m_probe;
};

// The viewer rows, bound to the viewer states' own properties.
class InspectorViewerRows final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "inspector.viewer-rows";
    InspectorViewerRows(AppStateAreas& state, FileItem item, Binder& binder, QWidget* parent = nullptr);
    const InspectorContent& content() const { return m_content; }

private:
    void refresh();

    AppStateAreas& m_state;
    FileItem m_item;
    InspectorContent m_content;
    bool m_built = false;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_column;
    QMetaObject::Connection m_audio;
};

// The outline entries or chapters; rows answer the toolkit's identifier role.
class InspectorOutlineModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int CurrentRole = Qt::UserRole + 0x4C00;
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<InspectorOutlineRow> rows);
    const std::vector<InspectorOutlineRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<InspectorOutlineRow> m_rows;
};

// "Page 1" ... "Page N" computed per row; nothing is stored per page.
class InspectorPageModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit InspectorPageModel(int pageCount, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_count(pageCount) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int m_count;
};

// The outline list: a document's follows documentOutlineCurrent, chapters
// follow the playhead.
class InspectorOutlineList final : public QListView {
    Q_OBJECT
public:
    enum class Follow { documentCurrent = 1, playhead };
    InspectorOutlineList(AppStateAreas& state, std::vector<DocumentOutline::Entry> entries, Follow follow, Binder& binder,
                         InspectorActionCalls& calls, QWidget* parent = nullptr);
    InspectorOutlineModel& outlineModel() { return m_model; }

private:
    void refresh();
    AppStateAreas& m_state;
    std::vector<DocumentOutline::Entry> m_entries;
    Follow m_follow;
    InspectorOutlineModel m_model;
};

class InspectorPageList final : public QListView {
    Q_OBJECT
public:
    InspectorPageList(int pageCount, InspectorActionCalls& calls, QWidget* parent = nullptr);

private:
    InspectorPageModel m_model;
};

QWidget* inspectorOutputCard(AppStateAreas& state, const std::filesystem::path& folder);

}  // namespace tovrin
