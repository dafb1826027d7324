#pragma once
// The inspector pane: the header "Inspector" over a scrolling column of the
// Tags section and the collapsible sections chosen for the selection,
// destination and viewer (chooseInspectorSections). What it shows is loaded
// in four keyed loads that follow the selection while the pane is shown:
// the inspected folder's capabilities, the focused media file's clip
// provenance (read off the main thread; a result for another file is never
// shown), its chapters and its file type.
//
//   auto* inspector = new InspectorView(state, TovrinColorRole::content);
//
// The sections are rebuilt only when what they show changes. Main thread
// only; the state must outlive the view.

#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/clipexport/provenance/clip_provenance_data.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_task.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace tovrin {

class AppPaneScaffold;
class AppStateAreas;
class InspectorSectionView;
class InspectorTagsSection;
class Probe;
class TranscriptStore;

class InspectorView final : public QWidget {
    Q_OBJECT
public:
    // The current folder's Info as it reads, "Name, N items, /path"; "none"
    // while other sections show.
    static constexpr char kCurrentFolderProbe[] = "inspector.current-folder";

    // Reads one media file's provenance; blocks; any thread.
    using ProvenanceReader =
        std::function<std::optional<ClipProvenanceData>(const std::filesystem::path& media, const TranscriptStore* store)>;

    InspectorView(AppStateAreas& state, std::optional<TovrinColorRole> backgroundRole = std::nullopt,
                  QWidget* parent = nullptr);
    ~InspectorView() override;

    void setBackgroundColorRole(std::optional<TovrinColorRole> role);
    std::optional<TovrinColorRole> backgroundColorRole() const { return m_backgroundRole; }
    AppStateAreas& appState() const { return m_state; }
    QLabel* header() const { return m_header; }
    AppPaneScaffold* scaffold() const { return m_scaffold; }
    InspectorTagsSection* tagsSection() const { return m_tags; }

    // The sections shown now (after the Tags section), and their views.
    const std::vector<InspectorSection>& sections() const { return m_shown.sections; }
    const std::vector<InspectorSectionView*>& sectionViews() const { return m_sectionViews; }
    // How often the sections were built.
    std::int64_t rebuildCount() const { return m_rebuilds; }
    const std::optional<ClipProvenanceData>& provenance() const { return m_provenance; }
    // ClipProvenanceData::read unless replaced (tests slow it down).
    void setProvenanceReader(ProvenanceReader reader);
    // Where the sections' buttons and rows go: the state unless replaced
    // (tools and tests record them); rebuilds the sections.
    void setActionCalls(std::shared_ptr<InspectorActionCalls> calls);
    // The binder the view and its self-bound sections (viewer rows, outline) refresh through.
    Binder& binder() { return m_binder; }

    QSize sizeHint() const override { return {320, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ProvenanceKey {
        std::optional<std::filesystem::path> media;
        std::shared_ptr<const TranscriptStore> store;
        friend bool operator==(const ProvenanceKey& a, const ProvenanceKey& b) { return a.media == b.media; }
    };
    // Everything the sections draw; a refresh that gives an equal value rebuilds nothing.
    struct Shown {
        std::vector<InspectorSection> sections;
        ViewerMode viewerMode = ViewerMode::browser;
        std::optional<FileItem> item;
        std::vector<FileItem> items;
        std::optional<MomentWatchLiveState> watch;
        std::unordered_set<MomentMatchID> selectedMoments;
        std::optional<MomentMatch> match;
        std::optional<DocumentOutline> outline;
        std::optional<DocumentOutline> chapters;
        std::vector<InspectorFolderIntelligenceCapability> capabilities;
        std::optional<InspectorContent> fileInfo;
        std::optional<InspectorContent> selection;
        std::optional<ClipProvenanceData> provenance;
        std::filesystem::path currentFolder;
        std::size_t folderItemCount = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void refresh();
    void rebuild();
    QWidget* contentFor(const InspectorSection& section);
    void followLoads(const InspectorSelectionFacts& facts, const std::optional<FileItem>& item);

    AppStateAreas& m_state;
    std::optional<TovrinColorRole> m_backgroundRole;
    QLabel* m_header;
    Probe* m_currentFolderProbe = nullptr;
    AppPaneScaffold* m_scaffold;
    QScrollArea* m_scroll;
    InspectorTagsSection* m_tags;
    QWidget* m_sectionsBox;
    QVBoxLayout* m_sectionsColumn;
    std::vector<InspectorSectionView*> m_sectionViews;
    Shown m_shown;
    bool m_built = false;
    std::int64_t m_rebuilds = 0;

    bool m_appeared = false;
    std::optional<std::optional<std::string>> m_capabilitiesKey;
    std::optional<std::optional<std::filesystem::path>> m_chaptersKey;
    std::optional<std::optional<std::filesystem::path>> m_typeKey;
    std::optional<ClipProvenanceData> m_provenance;
    std::shared_ptr<ProvenanceReader> m_reader;
    // More than one worker: a read stuck on a hung mount does not hold up the next file's.
    TaskLauncher m_work{3};
    std::unique_ptr<KeyedTask<ProvenanceKey, std::optional<ClipProvenanceData>>> m_provenanceLoad;
    std::shared_ptr<InspectorActionCalls> m_calls;
    Binder m_binder;
};

}  // namespace tovrin
