// tovrin-dev appstate watch-show|watch-playlist|watch-backup|watch-export:
// the application state's Moment Watch operations over a support folder's
// stores (its "moment-watches.sqlite", "transcripts.sqlite", tags and
// library), the watches loaded and evaluated first.
//
//   appstate watch-show --support DIR WATCHID [--click N[:ctrl|:shift]]... [--step next|previous]...
//                       [--show folder|watch]... [--enabled FOLDER]...
//   appstate watch-playlist --support DIR --select PATH:START:END... --progress PATH:SECONDS...
//   appstate watch-backup save|restore --support DIR FILE
//   appstate watch-export --support DIR WATCHID --select N... [--merge] [--enabled FOLDER]...
//
// N is a Moment's position in the shown watch's loaded results. The watch's
// folders count as transcribed when named by --enabled (by default every
// folder of every saved watch). Each action of watch-show prints one JSON
// line: the destination, the focused and selected Moments, the anchor, the
// opened file with its start and whether a step was handled.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_store.h"


#include <iostream>

namespace tovrin::dev {

namespace moment_watch_commands {

namespace fs = std::filesystem;

template <typename T>
void awaitedWatchCall(const QFuture<T>& future) {
    if (!awaitCondition([&] { return future.isFinished(); })) throw CommandError("no answer within the bound");
}

// The export service's calls as lines, none of them run.
class RecordedExports final : public MergeExportCalls {
public:
    // Public so that watch-export can print it after the call. It starts as an empty array, so a
    // run without exports prints [] and not null.
    Json calls = Json::array();
    // Reports an idle service whatever has been recorded, so one recorded export does not stand in
    // the way of the next.
    bool isExportRunning(const ClipExportService&) override { return false; }
    // Answers true, as if the export had started, so the calling code goes on along its success
    // path. Just the calls overridden in this class are replaced; others keep the behaviour of the
    // base class.
    bool exportSelections(ClipExportService&, const std::vector<SourceClipRanges>& selections,
                          const ClipExportOptions& options, bool forceAsk,
                          const std::optional<std::string>& query) override {
        calls.push_back({{"call", "exportSelections"},
                         {"sources", sourcesJson(selections)},
                         {"paddingSeconds", options.paddingSeconds},
                         {"forceAsk", forceAsk},
                         {"query", query ? Json(*query) : Json()}});
        return true;
    }
    // Static because watch-export also prints its planned ranges with it. Plan and recorded call
    // thus share one form: a file with Moments 1 to 3 and 5 to 6 gives one entry with ranges
    // [[1.0, 3.0], [5.0, 6.0]].
    static Json sourcesJson(const std::vector<SourceClipRanges>& sources) {
        Json out = Json::array();
        for (const SourceClipRanges& source : sources) {
            Json ranges = Json::array();
            for (const ClipRange& range : source.ranges) ranges.push_back(Json::array({range.start, range.end}));
            out.push_back({{"mediaURL", source.mediaURL}, {"ranges", ranges}});
        }
        return out;
    }
};

// Stands in for both file dialogs and names the same file for saving and opening. It calls done
// before the choose call returns, so the code that asks must be ready for its answer at once.
class FileBackupChooser final : public BackupFileChooser {
public:
    explicit FileBackupChooser(fs::path file) : m_file(std::move(file)) {}
    void chooseSaveLocation(const std::string&, Done done) override { done(m_file); }
    void chooseFileToOpen(Done done) override { done(m_file); }

private:
    fs::path m_file;
};

// The state over DIR's stores with a controller over DIR's watches; loaded.
struct WatchState {
    // The order of the members matters: they are destroyed from last to first, so the state goes
    // before the controller and the services it was built from.
    std::unique_ptr<test::AppStateServices> services;
    std::shared_ptr<MomentWatchController> watches;
    std::unique_ptr<AppState> state;
    // Shared with the merge state, which calls it, while this copy lets the command read the
    // recorded calls.
    std::shared_ptr<RecordedExports> exports = std::make_shared<RecordedExports>();

    explicit WatchState(const Arguments& a) {
        // Comes first because the stores, the controller and the waits below rely on a running Qt
        // application object.
        ensureCoreApplication();
        const fs::path support = a.required("support");
        std::set<std::string> enabled;
        for (const std::string& folder : a.values("enabled")) enabled.insert(folder);
        // Decided before the set is filled. With --enabled /a just /a counts as transcribed;
        // without the option, two saved watches over /a and /b enable both.
        const bool enablesSaved = enabled.empty();
        try {
            services = std::make_unique<test::AppStateServices>(
                support, support / "config",
                test::AppStateServices::Options{.withVisualSearch = false, .takesLease = false});
            auto transcripts = std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
            const fs::path watchFile = support / MomentWatchStore::kDatabaseFileName;
            if (enablesSaved) {
                // This store is opened for one read, to learn the folders of the saved watches
                // before the controller exists. The controller gets its own way to open the file
                // further down.
                std::vector<MomentWatchStoredRecord> records;
                MomentWatchStore::open(watchFile)->writer()->read(
                    [&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
                // A record whose definition is not valid adds no folders. A folder shared by
                // several watches enters the set once.
                for (const auto& record : records)
                    if (const MomentWatchDefinition* valid = record.definition.valid())
                        for (const auto& scope : valid->scopes()) enabled.insert(scope.canonicalDirectoryPath());
            }
            // The path is captured by value, since the store may be opened after this constructor
            // has returned and its locals are gone. The tag provider below does the same.
            auto access =
                std::make_shared<MomentWatchStoreAccess>([watchFile] { return MomentWatchStore::open(watchFile); });
            const fs::path tagFile = support / UserTagStore::kFileName;
            MomentWatchController::TagStoreProvider tags = [tagFile] { return UserTagStore::open(tagFile); };
            // The enabled folders are copied into the closure, so they are fixed from here on.
            // Watches that watch-backup restores later do not add their folders to the set.
            watches = std::make_shared<MomentWatchController>(MomentWatchController::engineOperations(
                [transcripts] { return transcripts; }, [enabled] { return enabled; }, services->library, tags,
                access));
            // The services' inputs are copied and given this controller, so the state and the
            // command work on the same watches. That is what makes it valid to wait on the
            // controller for work that the state started.
            AppState::Inputs inputs = services->inputs;
            inputs.momentWatches = watches;
            state = std::make_unique<AppState>(inputs);
        } catch (const std::exception& error) {
            // Covers all of the setup above, the construction of the state included, and turns a
            // failure into one message that names the support folder.
            throw CommandError(std::string("the stores of ") + support.string() + " could not be opened: " +
                               error.what());
        }
        // Installed before the watches load and before a command acts, so that the exports a
        // command asks for reach the recorder.
        state->merge().setMergeExportCalls(exports);
        bool loaded = false;
        watches->load([&] { loaded = true; });
        // Both parts are needed: the callback tells that the watches are loaded, but an evaluation
        // may still be running then, and the commands address Moments by their position in
        // finished results.
        if (!awaitCondition([&] { return loaded && !watches->isEvaluating(); }))
            throw CommandError("the Moment Watches were not loaded within the bound");
    }

    Uuid watchID(const std::string& text) const {
        const auto id = Uuid::parse(text);
        // A malformed id and an unknown one give the same error. A returned id is known to the
        // controller, so callers can show the watch without checking again.
        if (!id || !watches->state(*id)) throw CommandError("no Moment Watch with the id " + text);
        return *id;
    }
    void waitForEvaluations() const {
        if (!awaitCondition([&] { return !watches->isEvaluating(); })) throw CommandError("the evaluation did not end");
    }
    // The reference points into the live results of the shown watch. Use it, or copy its id,
    // before a step that could evaluate the watch again and replace those results.
    const MomentMatch& moment(const std::string& position) const {
        const MomentWatchLiveState* live = state->watches().currentMomentWatchState();
        std::size_t index = 0;
        try {
            // std::stoul throws both for text that does not start as a number and for a number too
            // large to hold; the handler turns either into a command error.
            index = std::stoul(position);
        } catch (const std::exception&) {
            throw CommandError("a Moment is named by its position, not \"" + position + "\"");
        }
        // Positions count from 0: with three results, 0 to 2 are accepted and 3 is refused. When
        // no watch is shown, each position is refused with the same message.
        if (!live || index >= live->matches.size()) throw CommandError("no Moment at position " + position);
        return live->matches[index];
    }
};

Json watchOptionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// The watch is tried first; without one the directory is dereferenced unchecked, so this relies on
// a destination being one or the other.
Json destinationJson(const LibraryDestination& destination) {
    if (const Uuid* watch = destination.momentWatchID()) return {{"momentWatch", watch->lowercase()}};
    return {{"directory", destination.directoryURL()->string()}};
}

// The position of an identity in the shown results, else its JSON form.
Json momentJson(const AppState& state, const std::optional<MomentMatchID>& id) {
    if (!id) return Json();
    if (const MomentWatchLiveState* live = state.watches().currentMomentWatchState())
        for (std::size_t i = 0; i < live->matches.size(); ++i)
            if (live->matches[i].id() == *id) return i;
    // Reached when no watch is shown or its results do not hold this identity, for example after a
    // switch to the folder. The full identity still tells which Moment is meant, where a null
    // would read as no selection.
    return encodeMomentMatchID(*id);
}

Json showLine(const AppState& state, const std::string& action, std::optional<bool> handled) {
    Json selected = Json::array();
    std::vector<Json> positions;
    for (const MomentMatchID& id : state.watches().selectedMomentIDs()) positions.push_back(momentJson(state, id));
    // Sorted so that the line does not depend on the order in which the selection hands out its
    // ids: positions 4, 0 and 2 print as [0, 2, 4].
    std::sort(positions.begin(), positions.end());
    for (Json& position : positions) selected.push_back(std::move(position));
    Json opened;
    if (const auto& item = state.viewers().detachedViewerItem()) {
        std::optional<double> start;
        // The start comes from what the viewer holds: the current time of an audio file once one
        // is loaded, or the seek a video is still waiting to make. If both exist the video's wins,
        // and with neither the start prints as null.
        if (const auto& audio = state.viewers().audioViewerState(); audio && audio->loadedURL())
            start = audio->currentTime();
        if (const auto& video = state.viewers().videoViewerState(); video && video->pendingSeek())
            start = video->pendingSeek()->seconds;
        opened = {{"path", item->url.string()}, {"start", start ? Json(*start) : Json()}};
    }
    // stepHandled is null for actions that are not steps, so false always means a step that the
    // state declined.
    return {{"action", action},
            {"libraryDestination", destinationJson(state.locationsDestination().libraryDestination())},
            {"selectedMomentID", momentJson(state, state.watches().selectedMomentID())},
            {"selectedMomentIDs", selected},
            {"anchor", momentJson(state, state.watches().momentSelectionAnchorID())},
            {"opened", opened},
            {"viewerMode", state.browserPresentation().viewerMode() == ViewerMode::browser ? "browser" : "viewer"},
            {"stepHandled", handled ? Json(*handled) : Json()}};
}

}  // namespace moment_watch_commands

using namespace moment_watch_commands;

TOVRIN_DEV_COMMAND("appstate watch-show",
                   "Shows a Moment Watch in the state over DIR's stores and runs clicks, steps and switches in order: "
                   "--support DIR WATCHID [--click N[:ctrl|:shift]]... [--step next|previous]... "
                   "[--show folder|watch]... [--enabled FOLDER]...",
                   {}, [](Arguments& a) {
    const std::string watchText = a.positional(1, "--support DIR WATCHID [options]").front();
    WatchState w(a);
    AppState& state = *w.state;
    const Uuid watch = w.watchID(watchText);
    // The watch has to be shown and evaluated before the first action, because --click positions
    // refer to the shown results. The line printed next is the state to compare the later ones
    // with.
    state.watches().showMomentWatch(watch);
    w.waitForEvaluations();
    std::cout << showLine(state, "show", std::nullopt).dump() << "\n";
    // The options are walked in the order typed, across their names: --click 0 --step next --click
    // 2 runs as written. Order matters because each action starts from the selection the last one
    // left.
    for (const auto& [name, value] : a.ordered()) {
        std::optional<bool> handled;
        if (name == "click") {
            // "3:shift" splits into position 3 and modifier shift. Without a colon the modifier is
            // empty and the later substr takes the entire value as the position.
            const auto colon = value.find(':');
            const std::string modifier = colon == std::string::npos ? "" : value.substr(colon + 1);
            if (!modifier.empty() && modifier != "ctrl" && modifier != "shift")
                throw CommandError("--click takes N, N:ctrl or N:shift, not \"" + value + "\"");
            const MomentMatch& clicked = w.moment(value.substr(0, colon));
            std::vector<MomentMatchID> ordered;
            // The ids are collected again for each click, since a step or switch in between may
            // have changed the results. The dereference holds because finding the clicked Moment
            // has already thrown if no watch was shown.
            for (const MomentMatch& match : state.watches().currentMomentWatchState()->matches)
                ordered.push_back(match.id());
            state.watches().updateMomentSelection(clicked.id(), ordered,
                                                  {.ctrl = modifier == "ctrl", .shift = modifier == "shift"});
        } else if (name == "step") {
            if (value != "next" && value != "previous") throw CommandError("--step takes next or previous");
            // The viewer steps: the focused Moment is opened first.
            if (state.browserPresentation().viewerMode() == ViewerMode::browser)
                if (const auto focused = state.watches().selectedMomentMatch())
                    state.watches().openMomentMatch(*focused);
            // Steps by one place forward or back. The answer goes into the printed line, so a step
            // that is not taken, such as one with nothing to step to, is reported and does not end
            // the command.
            handled = state.watches().stepMomentMatch(value == "next" ? 1 : -1);
            w.waitForEvaluations();
            // Lets the event loop run briefly, so that events queued by opening the file can
            // arrive before the line reads the viewers.
            awaitEvents(50);
        } else if (name == "show") {
            // Going to the folder and back shows whether the selection outlives the switch;
            // "watch" returns to the WATCHID of the command line.
            if (value == "folder") state.watches().showCurrentFolderDestination();
            else if (value == "watch") state.watches().showMomentWatch(watch);
            else throw CommandError("--show takes folder or watch");
            w.waitForEvaluations();
        } else {
            // Options such as --support and --enabled are in the same ordered list but were used
            // when the state was built, so they print no line.
            continue;
        }
        std::cout << showLine(state, name + " " + value, handled).dump() << "\n";
    }
    return 0;
});

TOVRIN_DEV_COMMAND("appstate watch-playlist",
                   "Plays Moments as the looping playlist and feeds position reports in order: --support DIR "
                   "--select PATH:START:END... --progress PATH:SECONDS...",
                   {}, [](Arguments& a) {
    WatchState w(a);
    AppState& state = *w.state;
    std::map<std::string, SourceClipRanges> byPath;
    std::vector<SourceClipRanges> sources;
    for (const std::string& text : a.values("select")) {
        // Split from the right, because a path may hold colons itself: "C:/a.mp3:1.5:4" gives the
        // path "C:/a.mp3", start 1.5 and end 4.
        const auto last = text.rfind(':');
        const auto middle = last == std::string::npos ? std::string::npos : text.rfind(':', last - 1);
        if (middle == std::string::npos) throw CommandError("--select takes PATH:START:END, not \"" + text + "\"");
        const std::string path = text.substr(0, middle);
        const double start = std::stod(text.substr(middle + 1, last - middle - 1));
        const double end = std::stod(text.substr(last + 1));
        // Just neighbouring Moments of one file share a source. Selecting a, a, b, a gives three
        // sources, a with two ranges, then b, then a again, so the playlist keeps the order typed.
        if (sources.empty() || sources.back().mediaURL != path) sources.push_back({path, {}});
        sources.back().ranges.push_back({start, end});
    }
    const auto opened = [&] {
        const auto& item = state.viewers().detachedViewerItem();
        return item ? Json(item->url.string()) : Json();
    };
    // Reads the state afresh each time, so it must be called after the action it names. A null
    // currentIndex means that no playlist is running, and awaitingEntryStart names the entry whose
    // start has not been reported yet.
    const auto line = [&](const std::string& action) {
        const auto& playlist = state.watches().momentPlaylist();
        const auto& awaiting = state.watches().momentPlaylistAwaitingEntryStart();
        Json out = {{"action", action},
                    {"currentIndex", playlist ? Json(playlist->currentIndex()) : Json()},
                    {"awaitingEntryStart", awaiting ? Json(Json::array({awaiting->mediaURL, awaiting->range.startSeconds(),
                                                                        awaiting->range.endSeconds()}))
                                                    : Json()},
                    {"opened", opened()},
                    {"lastErrorMessage", watchOptionalText(state.desktop().lastErrorMessage())}};
        std::cout << out.dump() << "\n";
    };
    state.watches().playMoments(sources);
    line("play");
    for (const std::string& text : a.values("progress")) {
        // The last colon parts path from seconds, so colons within the path do no harm here
        // either.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) throw CommandError("--progress takes PATH:SECONDS, not \"" + text + "\"");
        const std::string path = text.substr(0, colon);
        const double seconds = std::stod(text.substr(colon + 1));
        // The viewer stands where it reports, as a playing one does.
        if (const auto& audio = state.viewers().audioViewerState();
            audio && audio->loadedURL() == QUrl::fromLocalFile(QString::fromStdString(path)))
            audio->seek(seconds);
        // The report follows the seek, so code that looks at the audio viewer while handling it
        // finds the same position as the one reported. When another file is loaded, the report is
        // still delivered but nothing is sought.
        state.watches().updateMomentPlaylistProgress(fs::path(path), seconds);
        line("progress " + text);
    }
    return 0;
});

TOVRIN_DEV_COMMAND("appstate watch-backup",
                   "Saves every Moment Watch of DIR to FILE, or restores FILE's: save|restore --support DIR FILE", {},
                   [](Arguments& a) {
    const auto& words = a.positional(2, "save|restore --support DIR FILE");
    // Checked before the stores are opened, so a mistyped word costs no loading and touches no
    // file.
    if (words[0] != "save" && words[0] != "restore") throw CommandError("watch-backup takes save or restore");
    WatchState w(a);
    AppState& state = *w.state;
    // The chooser has to be in place before either operation starts, as they ask it for the file.
    // The path is made absolute now, against the directory the command was started in.
    state.watches().setBackupFileChooser(std::make_shared<FileBackupChooser>(fs::absolute(words[1])));
    if (words[0] == "save") {
        state.watches().exportMomentWatchBackup();
    } else {
        state.watches().restoreMomentWatchBackup();
    }
    // The message serves as the sign that saving or restoring has ended, and its text is printed
    // below. The wait is needed because the call itself may return before the work is done.
    if (!awaitCondition([&] { return state.watches().momentWatchBackupMessage().has_value(); }))
        throw CommandError("the backup did not end within the bound");
    // Restored watches may be evaluated after the message appears; the order of the ids is read
    // once that has calmed down.
    w.waitForEvaluations();
    Json ordered = Json::array();
    for (const Uuid& id : w.watches->orderedIDs()) ordered.push_back(id.lowercase());
    printJson({{"momentWatchBackupMessage", *state.watches().momentWatchBackupMessage()}, {"orderedIDs", ordered}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate watch-export",
                   "Plans the export (or with --merge the merge review) of a watch's selected Moments: --support DIR "
                   "WATCHID --select N... [--merge] [--enabled FOLDER]...",
                   {"merge"}, [](Arguments& a) {
    const std::string watchText = a.positional(1, "--support DIR WATCHID --select N... [--merge]").front();
    WatchState w(a);
    AppState& state = *w.state;
    state.watches().showMomentWatch(w.watchID(watchText));
    w.waitForEvaluations();
    std::vector<MomentMatchID> selected;
    // Positions are turned into ids before the selection changes. One bad position therefore ends
    // the command with nothing selected and nothing planned.
    for (const std::string& position : a.values("select")) selected.push_back(w.moment(position).id());
    state.watches().selectMoments(selected);

    // The shown watch's Moments grouped by file, in order, as the results list them.
    std::vector<MomentWatchSourceGroup> groups;
    // A group ends as soon as the path changes, so results a, a, b give two groups. This counts on
    // the results keeping the Moments of one file together; a file that came back later would open
    // a second group.
    for (const MomentMatch& match : state.watches().currentMomentWatchState()->matches) {
        if (groups.empty() || groups.back().mediaPath != match.mediaPath)
            groups.push_back({match.mediaPath, match.directoryPath, {}});
        groups.back().matches.push_back(match);
    }
    Json images = Json::array();
    for (const auto& url : MomentWatchesState::selectedImageURLs(groups, state.watches().selectedMomentIDs()))
        images.push_back(url.string());
    // The stored options are used for both branches below, so a merge and a plain export of the
    // same selection can be compared.
    const ClipExportOptions options = ClipExportOptions::load(state.defaults());
    // The playable ranges are worked out from the groups and the export ranges from the flat
    // results, both narrowed to the same selection. Printing them side by side shows where playing
    // and exporting would treat a selection differently.
    Json out = {{"playableSourceRanges", RecordedExports::sourcesJson(MomentWatchesState::playableSourceRanges(
                                             groups, state.watches().selectedMomentIDs()))},
                {"exportSourceRanges",
                 RecordedExports::sourcesJson(MomentWatchesState::exportSourceRanges(
                     state.watches().currentMomentWatchState()->matches, state.watches().selectedMomentIDs()))},
                {"selectedImageURLs", images}};
    if (a.has("merge")) {
        state.watches().mergeWatchMoments(groups, options, false);
        Json review;
        // Without a pending review the key stays null, and lastErrorMessage further down may give
        // the reason.
        if (const auto& pending = state.merge().pendingMergeReview()) {
            Json inputs = Json::array();
            for (const auto& occurrence : pending->composition.occurrences) {
                const auto* source = pending->composition.source(occurrence);
                inputs.push_back({{"url", source ? Json(source->url) : Json()},
                                  {"range", Json::array({occurrence.content.range.start, occurrence.content.range.end})}});
            }
            review = {{"title", pending->title()},
                      {"query", watchOptionalText(pending->composition.query)},
                      {"inputs", inputs}};
        }
        out["pendingMergeReview"] = review;
    } else {
        // The recorder has filled its list by the time this call returns, as it answers directly.
        // An empty exportCalls means that no exportSelections call was made for this selection.
        state.watches().exportWatchMoments(options, false);
        out["exportCalls"] = w.exports->calls;
    }
    // Read last, so that it includes an error set by the merge or the export above.
    out["lastErrorMessage"] = watchOptionalText(state.desktop().lastErrorMessage());
    printJson(out);
    return 0;
});

}  // namespace tovrin::dev
