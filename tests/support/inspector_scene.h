/*
 * Builds an AppState over a temporary folder and drives it by pumping the Qt event loop until each
 * step has taken effect. The watch controller, shared by the scene and the state, is given
 * callbacks that read the scene's own members at the time of the call. That is why showWatch
 * stores the matches, summary and definition first and only then loads, shows and waits.
 * selectMoments reads the live watch state and so comes after showWatch, while select needs only
 * the folder loaded by the constructor. The free functions at the end build data to feed in:
 * matches for showWatch and a tag archive.
 */
#pragma once
// An application state for the inspector's views and tests: a folder of a
// few media files and a subfolder, and a Moment Watch whose Moments are
// given, answered at once by in-memory watch operations.
//
//   test::InspectorScene scene;
//   scene.select({"Opening.mov"});
//   scene.showWatch(matches, MomentWatchExactSummary{3, 2, 1});
//   scene.selectMoments({0, 1});
//
// Main thread only; needs a QApplication.

#include "Tovrin/appstate/locations/locations_state.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/tags/user_tag_archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::test {

// Returns at once, with no event processed, when done() already holds. The condition is tested
// before the clock, so one met during the last round still counts as success.
inline bool settle(const std::function<bool()>& done, int boundMs = eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs) return false;
        // Replies and timers that need this thread run only while it processes events, so a plain
        // sleep would never see done() change. The 10 ms cap brings the loop back to the deadline
        // even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class InspectorScene {
public:
    static constexpr const char* kFiles[] = {"Opening.mov", "Harbour walk.mp4", "Room tone.wav", "Notes.md",
                                             "Cover.png", "Outtakes"};

    // extraFiles more videos "clip-0000.mov" ... in the folder.
    explicit InspectorScene(int extraFiles = 0)
        : m_services(m_temp.path() / "support", m_temp.path() / "config",
                     {.withVisualSearch = false, .takesLease = false}) {
        std::filesystem::create_directories(m_folder / "Outtakes");
        // The contents are filler, not real media: "Opening.mov" holds its 11-character name and
        // 1000 x's, 1011 bytes. "Outtakes" is skipped because it already exists as a directory.
        for (const char* name : kFiles)
            if (std::string(name) != "Outtakes") std::ofstream(m_folder / name) << name << std::string(1000, 'x');
        for (int index = 0; index < extraFiles; ++index) std::ofstream(m_folder / clipName(index)) << index;
        MomentWatchBoundOperations operations;
        // Runs before the assignments below, so the callbacks set there have the last word.
        MomentWatchBoundOperations::bindUnavailableMutations(operations);
        operations.loadRecords = [this](std::stop_token, MomentWatchReply<MomentWatchBoundOperations::Records> reply) {
            MomentWatchBoundOperations::Records records;
            // Until showWatch sets a definition the reply is an empty list; afterwards it holds
            // just the latest one.
            if (m_definition) records.push_back({m_definition->id().lowercase(), 0, *m_definition});
            reply.resolve(records);
        };
        operations.evaluatePage = [this](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                         const MomentPageRequest&, std::stop_token, MomentWatchReply<MomentPage> reply) {
            // The request is ignored: whichever page is asked for, the reply carries all of
            // m_matches.
            reply.resolve(MomentPage{m_matches, std::nullopt});
        };
        operations.evaluateSummary = [this](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                            std::stop_token, MomentWatchReply<MomentWatchExactSummary> reply) {
            reply.resolve(m_summary.value_or(MomentWatchExactSummary{}));
        };
        // The same string as the scope showWatch gives its definition, so the watch looks at an
        // enabled folder.
        operations.enabledDirectoryPaths = [this] { return MomentWatchBoundOperations::EnabledPaths{m_folder.string()}; };
        // Lets a Moment name a media file that was never created on disk.
        operations.isMediaReachable = [](const std::string&) { return true; };
        operations.debounceDuration = std::chrono::milliseconds(1);
        m_watches = std::make_shared<MomentWatchController>(std::move(operations));
        // A copy, so replacing the watch controller leaves the services' own inputs as they were.
        AppState::Inputs inputs = m_services.inputs;
        inputs.momentWatches = m_watches;
        state = std::make_unique<AppState>(inputs);
        state->locations().setCurrentFolder(m_folder);
        auto loaded = state->browser().loadFolder(m_folder);
        // The folder's tags are read from the store after the load: a scene's own tags wait for that read.
        settle([&] { return loaded.isFinished() && !state->tags().isRefreshingFolderTags(); });
    }
    ~InspectorScene() {
        // Members are destroyed in reverse order of declaration, which would leave the state until
        // after the services, the controller and the temporary folder. It is reset here while they
        // still exist, then the scene's hold on the controller goes, and events still queued run
        // while the members the callbacks read are alive.
        state.reset();
        m_watches.reset();
        QCoreApplication::processEvents();
    }

    static std::string clipName(int index) {
        // Padded to four digits, so names sort by number up to 9999: 7 gives "clip-0007.mov",
        // 12345 gives "clip-12345.mov". The buffer fits any int.
        char name[32];
        std::snprintf(name, sizeof name, "clip-%04d.mov", index);
        return name;
    }
    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path file(const std::string& name) const { return m_folder / name; }
    MomentWatchController& watches() { return *m_watches; }
    std::shared_ptr<QSettings> defaults() const { return m_services.defaults; }

    // The named items selected, the first in focus; none selects nothing.
    void select(const std::vector<std::string>& names) {
        // The set sorts by path and drops duplicates, so the focus comes from the vector: {"Room
        // tone.wav", "Cover.png"} focuses "Room tone.wav" though "Cover.png" sorts first.
        std::set<std::filesystem::path> ids;
        for (const auto& name : names) ids.insert(file(name));
        state->browser().setSelectedItemIDs(ids);
        state->browser().setSelectedItemID(names.empty() ? std::nullopt : std::optional(file(names.front())));
    }

    // The watch with these Moments becomes the destination (nothing selected).
    void showWatch(std::vector<MomentMatch> matches, std::optional<MomentWatchExactSummary> summary,
                   const std::string& name = "Harbour interviews",
                   const std::string& query = "harbour AND tag:interview") {
        m_matches = std::move(matches);
        m_summary = summary;
        std::vector<MomentWatchScope> scopes{MomentWatchScope(m_folder.string())};
        // Each call makes a new random id, so a second showWatch replaces the earlier watch rather
        // than updating it.
        m_definition.emplace(Uuid::random(), name, std::move(scopes), TranscriptMomentRule(2, 1, query),
                             MomentResultPolicy(0, 0, 0), SystemTime{}, SystemTime{});
        bool loaded = false;
        m_watches->load([&] { loaded = true; });
        settle([&] { return loaded; });
        state->watches().showMomentWatch(m_definition->id());
        settle([&] { return !m_watches->isEvaluating(); });
        settle([&] { return state->watches().currentMomentWatchState() != nullptr; });
    }
    // The watch's matches at these positions selected; the first focused.
    void selectMoments(const std::vector<std::size_t>& positions) {
        // Requires a watch on show, unless positions is empty. Positions count in the live state's
        // matches, and at() throws for one past the end.
        const MomentWatchLiveState* live = state->watches().currentMomentWatchState();
        std::unordered_set<MomentMatchID> ids;
        for (std::size_t position : positions) ids.insert(live->matches.at(position).id());
        state->watches().setSelectedMomentIDs(ids);
        state->watches().setSelectedMoment(positions.empty() ? std::nullopt
                                                   : std::optional(live->matches.at(positions.front()).id()));
    }

    std::unique_ptr<AppState> state;

private:
    // Declared before m_folder and m_services, whose initialisers read its path.
    TempFolder m_temp;
    std::filesystem::path m_folder = m_temp.path() / "Interviews";
    AppStateServices m_services;
    std::shared_ptr<MomentWatchController> m_watches;
    std::optional<MomentWatchDefinition> m_definition;
    std::vector<MomentMatch> m_matches;
    std::optional<MomentWatchExactSummary> m_summary;
};

// A Moment of a file of the scene's folder, with transcript evidence (or an
// authored tag).
inline MomentMatch sceneMoment(const std::filesystem::path& media, double start, double end,
                               std::vector<std::string> summaries, bool authoredTag = false) {
    MomentMatch match;
    match.mediaPath = media.string();
    match.directoryPath = media.parent_path().string();
    match.interval = MomentInterval(start, end);
    std::int64_t index = 0;
    for (auto& summary : summaries) {
        MomentEvidence evidence;
        evidence.source = authoredTag ? MomentEvidenceSource::userTag : MomentEvidenceSource::transcriptSegment;
        // Transcript evidence is numbered from 0 in the order of the summaries, so two summaries
        // get 0 and 1; tag evidence has -1.
        evidence.segmentIndex = authoredTag ? -1 : index++;
        evidence.mediaPath = match.mediaPath;
        evidence.directoryPath = match.directoryPath;
        // Every piece of evidence spans the whole Moment; no summaries means a match without
        // evidence.
        evidence.interval = match.interval;
        evidence.summary = std::move(summary);
        match.evidence.push_back(std::move(evidence));
    }
    return match;
}

// One file's Moments under one tag, as a tag editor holds them once loaded.
inline UserTagArchive momentArchive(const std::filesystem::path& file, const std::vector<MomentInterval>& ranges) {
    // One source, one tag and one assignment per range, joined by ids. The ids are random, so two
    // archives of the same file share none; with no ranges the source and tag remain, unassigned.
    UserTagArchive archive;
    UserTagSource source;
    source.id = Uuid::random();
    source.path = file.string();
    archive.sources.push_back(source);
    const UserTag tag{Uuid::random(), UserTagName::make("Interview"), 0, 0};
    archive.tags.push_back(tag);
    for (const MomentInterval& range : ranges)
        archive.assignments.push_back({tag.id, {source.id, UserTagExtent::range(range)}, 0});
    return archive;
}

}  // namespace tovrin::test
