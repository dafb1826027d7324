#pragma once
// The inspector's Tags section. With something taggable selected it hosts
// the tag editor for that selection and "Tags…" (the full sheet); with
// nothing taggable it lists the current folder's tags, each toggling the
// browser's tag filter and linking to its Moments, then "Manage Tags…".
// While the audio or video viewer plays the one selected file, the Moments
// under the playhead light up in the editor (activeRanges), re-read on every
// change of the viewer's file, time or length, and written only when the
// set changes.
//
//   auto* tags = new InspectorTagsSection(state);
//
// The probe "inspector.tags.tokens" names the editor's current tags by name
// key, joined by "/" (empty while the folder summary shows);
// "inspector.tags.moments" says how many Moment groups are expanded and
// which Moments are chosen ("expanded 1; chosen 1-25", "expanded 0; chosen none").
//
// Main thread only; the state must outlive the section.

#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/tags/folder_tag_index.h"

#include <QWidget>

#include <cstdint>
#include <set>
#include <string>

class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class Probe;
class UserTagEditorView;

class InspectorTagsSection final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorTagsSection(AppStateAreas& state, QWidget* parent = nullptr);

    const std::set<MomentInterval>& activeRanges() const { return m_activeRanges; }
    // How often activeRanges was written (a change of the set).
    std::int64_t activeRangeWrites() const { return m_activeRangeWrites; }
    const std::set<MomentInterval>& intervals() const { return m_intervals; }
    // Null while the folder summary shows.
    UserTagEditorView* editorView() const { return m_editorView; }
    // The selection key the editor was last asked to load, and how often.
    const std::string& loadKey() const { return m_loadKey; }
    std::int64_t editorLoads() const { return m_editorLoads; }

    // The playback observer's step: the position read again, the ranges
    // under it compared with activeRanges.
    void updateActiveRanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildFace(bool editor);
    QWidget* folderSummary();
    QWidget* folderTagRow(const FolderTagSummary& summary);
    void scheduleLoad(const std::string& key);
    void reloadIntervals();
    void observeViewers();
    void updateTokensProbe();
    void updateMomentsProbe();

    AppStateAreas& m_state;
    QVBoxLayout* m_column;
    QWidget* m_face = nullptr;
    UserTagEditorView* m_editorView = nullptr;
    std::optional<bool> m_showsEditor;
    std::vector<FolderTagSummary> m_shownSummaries;
    std::vector<Uuid> m_shownFilter;
    std::string m_loadKey;
    std::uint64_t m_loadGeneration = 0;
    std::int64_t m_editorLoads = 0;
    std::set<MomentInterval> m_intervals;
    std::set<MomentInterval> m_activeRanges;
    std::int64_t m_activeRangeWrites = 0;
    InspectorPlaybackPosition m_position;
    QObject* m_viewerWatch = nullptr;
    Probe* m_tokensProbe;
    Probe* m_momentsProbe;
    Binder m_binder;
};

}  // namespace tovrin
