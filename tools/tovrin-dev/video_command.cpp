// tovrin-dev video: the playback progress store on a support folder, and
// replays of the video open timeline (on a fake clock), of the source
// asset cache and of the whole viewer model on a scripted player.
//
//   tovrin-dev video progress record clip.mov --position 812.4 --duration 3600 --support DIR --flush
//   tovrin-dev video progress soak clip.mov --writes 100 --support DIR     # one JSON line per write
//   printf 'begin browser true\ntick 0.25\nmark ready\n' | tovrin-dev video timeline
//   printf 'open a.mov\nopen b.mov\nopen a.mov\n' | tovrin-dev video assets
//   printf 'request autoplay a.mov browser\nload a.mov\nitem ready\nseek-complete finished\n' | tovrin-dev video sim
#include "command_registry.h"
#include "core_application.h"
#include "script_lines.h"
#include "script_numbers.h"

#include "Tovrin/core/core.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_source_assets.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "tests/support/scripted_video_player.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"
#include "optional_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace tovrin::dev {
namespace {

using Store = VideoPlaybackProgressStore;

// The store of --support DIR, with every failure it reports kept for the
// output and handed to the reporter (the log line, and the journal of
// --journal DIR, by default the support folder).
class ProgressSession {
public:
    // The journal falls back to m_support, which is why that member is declared ahead of
    // m_journal: members are set up in the order of their declaration.
    explicit ProgressSession(const Arguments& a)
        : m_support(std::filesystem::absolute(a.required("support"))),
          m_journal(std::make_shared<DiagnosticJournal>(
              DiagnosticJournal::fileIn(a.value("journal") ? std::filesystem::absolute(*a.value("journal")) : m_support))) {
        ensureCoreApplication();  // the debounced write waits on the event loop
        // The journal is attached before the store is made, so a failure reported while the store
        // opens its folder already has somewhere to go.
        TovrinDiagnosticRouter::shared().attach(m_journal);
        Store::Services services;
        // The callback keeps this and adds to m_failures. The session must therefore stay where it
        // is, and the list must exist before the store does.
        services.report = [this](const TovrinFailure& failure) {
            m_failures.push_back(failure);
            reportFailure(failure, TovrinErrorArea::media);
        };
        m_store = std::make_unique<Store>(Store::InFolder{m_support}, Store::Configuration{}, std::move(services));
    }
    ~ProgressSession() {
        // The store goes first, so anything it reports while closing can still reach the journal.
        // The journal is drained next, and the shared router lets go of it last.
        m_store.reset();
        m_journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }
    // Copying is ruled out because the store's callback points at this one session.
    ProgressSession(const ProgressSession&) = delete;
    ProgressSession& operator=(const ProgressSession&) = delete;

    Store& store() { return *m_store; }

    // --flush writes now; --wait lets the debounced write happen.
    void settle(const Arguments& a) {
        // With both flags the flush comes first and the wait then has at most what is still
        // pending. With neither, the state may be printed while a write is still outstanding.
        if (a.has("flush")) m_store->flush();
        if (a.has("wait"))
            while (m_store->hasPendingWrite()) awaitEvents();
    }

    // Reads the store as it is at this moment, so a command must settle first if its output is to
    // show the write. Failures are listed in the order in which they were reported.
    Json stateJson() const {
        Json records = Json::array();
        for (const auto& record : m_store->records()) records.push_back(Store::encodeRecord(record));
        Json failures = Json::array();
        for (const auto& failure : m_failures) failures.push_back(encodeFailure(failure));
        return {{"file", m_store->fileURL()->string()},
                {"records", std::move(records)},
                {"isDirty", m_store->isDirty()},
                {"hasPendingWrite", m_store->hasPendingWrite()},
                {"durableWriteCount", m_store->durableWriteCount()},
                {"failures", std::move(failures)},
                {"journal", m_journal->fileURL() ? Json(m_journal->fileURL()->string()) : Json(nullptr)}};
    }

    // Prints the state with extra members; a write that failed ends the
    // command with its message after the output.
    int print(Json extra = Json::object()) {
        Json out = stateJson();
        // An extra member replaces a state member of the same name, so new names must differ from
        // those in stateJson.
        for (auto& [key, value] : extra.items()) out[key] = value;
        printJson(out);
        if (!m_failures.empty()) {
            // The JSON carries the whole list of failures, while the error message names the
            // latest. Because this throws, a returned 0 means that no failure was reported.
            const auto& failure = m_failures.back();
            throw CommandError(failure.presentation.title + ": " + failure.presentation.message + " Code: " +
                               rawValue(failure.code));
        }
        return 0;
    }

    // Lets the soak loop stop at the first failed write without building the full state.
    std::size_t failureCount() const { return m_failures.size(); }

private:
    std::filesystem::path m_support;
    std::shared_ptr<DiagnosticJournal> m_journal;
    // Declared before m_store, so the list is there when the store first reports and is still
    // there when the store goes.
    std::vector<TovrinFailure> m_failures;
    std::unique_ptr<Store> m_store;
};

// An absent identity prints as null. The bookmark is made of raw bytes, which JSON can't carry, so
// it is written as Base64. The dates are encoded relative to 2001, the same base that --at uses.
Json identityJson(const std::optional<Store::FileIdentity>& identity) {
    if (!identity) return nullptr;
    return {{"url", identity->url},
            {"bookmark", identity->bookmark ? Json(json::encodeBase64(*identity->bookmark)) : Json(nullptr)},
            {"fileSize", identity->fileSize},
            {"modificationDate", json::encodeDate2001(identity->modificationDate)},
            {"creationDate", json::encodeDate2001(identity->creationDate)}};
}

// Commands that need a record to work on stop here, while the identity command calls the store's
// lookup itself and prints null for the same file.
Store::FileIdentity requiredIdentity(const std::string& file) {
    auto identity = Store::fileIdentity(file);
    if (!identity) throw CommandError(file + " is not a regular file whose status can be read");
    return std::move(*identity);
}

// --at makes a run repeatable. Without it the record gets the current time.
SystemTime updatedAt(const Arguments& a) {
    if (const auto at = a.optionalDouble("at")) return json::fromSecondsSince2001(*at);
    return std::chrono::system_clock::now();
}

double requiredDouble(const Arguments& a, const char* name) {
    const auto value = a.optionalDouble(name);
    // The test is on the presence of the option and not on its value, so --position 0 is accepted.
    if (!value) throw CommandError(std::string("--") + name + " is required");
    return *value;
}

// Shared by record, resume and forget, the commands that call settle.
const std::vector<std::string> kProgressFlags{"flush", "wait"};

TOVRIN_DEV_COMMAND("video progress identity", "The file identity of FILE (path, locator, size and dates), or null", {}, [](Arguments& a) {
    const auto& file = a.positional(1, "video progress identity FILE --support DIR")[0];
    // No session is opened for this, so neither a store nor a journal is involved.
    printJson({{"identity", identityJson(Store::fileIdentity(file))}});
    return 0;
});

TOVRIN_DEV_COMMAND("video progress record",
                   "Record a position: FILE --position S --duration D [--at SECONDS_SINCE_2001] [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress record FILE --position S --duration D")[0];
                       // The numbers are read before the session is made, so a missing option
                       // fails before the support folder is used.
                       const double position = requiredDouble(a, "position");
                       const double duration = requiredDouble(a, "duration");
                       ProgressSession session(a);
                       session.store().recordPosition(requiredIdentity(file), updatedAt(a), position, duration);
                       // Settling has to come before printing, or durableWriteCount would show the
                       // state from before the write.
                       session.settle(a);
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress resume", "The resume position of FILE, or null [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress resume FILE --support DIR")[0];
                       ProgressSession session(a);
                       // The position is fetched before settle, so the records printed with it
                       // include whatever the lookup changed.
                       const auto position = session.store().resumePosition(requiredIdentity(file));
                       session.settle(a);
                       return session.print({{"resumePosition", position ? Json(*position) : Json(nullptr)}});
                   });

TOVRIN_DEV_COMMAND("video progress forget", "Forget every record of FILE's path [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress forget FILE --support DIR")[0];
                       ProgressSession session(a);
                       // Takes the path and asks for no identity, so records can be dropped for a
                       // file that has since been deleted or moved.
                       session.store().forget(file);
                       session.settle(a);
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress flush", "Write what is unsaved (a fresh store has nothing) --support DIR", {},
                   [](Arguments& a) {
                       ProgressSession session(a);
                       session.store().flush();
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress list", "The records in order, isDirty and durableWriteCount --support DIR", {},
                   [](Arguments& a) {
                       ProgressSession session(a);
                       // Prints without settling, so listing asks for no write.
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress soak",
                   "Record a new position of FILE and flush, N times, one JSON line per write: --writes N "
                   "[--duration D] --support DIR",
                   {}, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress soak FILE --writes N --support DIR")[0];
                       const auto writes = a.requiredInt("writes");
                       const double duration = a.optionalDouble("duration").value_or(86400);
                       // Positions run from 11 up to 10 plus N. With --duration 100 the limit is
                       // 90, so 79 writes end at 89 and pass, while 80 would reach 90 and are
                       // refused.
                       const double first = 10;
                       // Every position must stay worth keeping, or the record would be removed instead.
                       if (writes < 0 || !std::isfinite(duration) || first + double(writes) >= duration * 0.9)
                           throw CommandError("--writes must be 0 or more and end well before --duration");
                       ProgressSession session(a);
                       // The identity is taken once, before the loop, so the rounds all describe
                       // the same file state even if the file changes during the run.
                       const auto identity = requiredIdentity(file);
                       for (std::int64_t i = 1; i <= writes; ++i) {
                           // The position moves on by one second each round, so the flush that
                           // follows has a changed record to write.
                           const double position = first + double(i);
                           session.store().recordPosition(identity, std::chrono::system_clock::now(), position, duration);
                           session.store().flush();
                           // With a failure on the list, print shows the state and then throws, so
                           // the soak ends here with an error and no line for this write.
                           if (session.failureCount() > 0) return session.print();
                           // Printed only once the write is on disk, so a reader that sees it knows it is there.
                           std::cout << json::encodeCompact({{"write", i},
                                                             {"positionSeconds", position},
                                                             {"durableWriteCount", session.store().durableWriteCount()}})
                                     << std::endl;
                       }
                       return 0;
                   });

// The first word and the rest of the line after one space.
std::pair<std::string, std::string> splitCommand(const std::string& line) {
    // Splits at the first space alone, so a path with spaces stays whole: "open my clip.mov" gives
    // open and "my clip.mov". A line without a space has an empty rest, which callers must check
    // when they need an argument.
    const auto space = line.find(' ');
    if (space == std::string::npos) return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

// std::endl flushes the stream, so a reader on a pipe sees the line at once and not when the
// buffer fills.
void printLine(const Json& value) { std::cout << json::encodeCompact(value) << std::endl; }

bool parseAutoplay(const std::string& text) {
    // The words are compared exactly, so "True" is refused and not taken for false.
    if (text == "true" || text == "yes" || text == "1") return true;
    if (text == "false" || text == "no" || text == "0") return false;
    throw CommandError("AUTOPLAY must be true or false, not \"" + text + "\"");
}

TOVRIN_DEV_COMMAND("video timeline",
                   "Replay begin ROUTE AUTOPLAY, mark STAGE, finish OUTCOME and tick SECONDS lines on a fake clock "
                   "(standard input or --script FILE)",
                   {}, [](Arguments& a) {
                       // The timeline reads this variable through its clock function, so time
                       // stands still between tick lines. It is declared first so that it outlives
                       // the timeline.
                       std::chrono::nanoseconds now{0};
                       VideoOpenTimeline timeline([&now] { return now; });
                       for (const auto& [number, line] : scriptLines(a)) {
                           const auto [command, rest] = splitCommand(line);
                           try {
                               if (command == "begin") {
                                   // The rest is split once more: "browser true" gives the route
                                   // browser and the autoplay word true. A missing second word
                                   // leaves autoplay empty and ends in the usage error.
                                   const auto [route, autoplay] = splitCommand(rest);
                                   if (route.empty() || autoplay.empty()) throw CommandError("usage: begin ROUTE AUTOPLAY");
                                   timeline.begin(route, parseAutoplay(autoplay));
                               } else if (command == "mark") {
                                   const auto stage = VideoOpenTimeline::stageFromRaw(rest);
                                   if (!stage) throw CommandError("unknown stage \"" + rest + "\"");
                                   timeline.markReached(*stage);
                               } else if (command == "finish") {
                                   if (rest.empty()) throw CommandError("usage: finish OUTCOME");
                                   // The outcome is free text as far as this command goes, whereas
                                   // a stage must be one the timeline knows.
                                   timeline.finish(rest);
                               } else if (command == "tick") {
                                   std::size_t used = 0;
                                   // stod stops at the first character it can't use, so "0.25x"
                                   // reads 4 of 5 characters and is refused through used. It also
                                   // accepts nan and inf, which the isfinite test keeps off the
                                   // clock.
                                   const double seconds = std::stod(rest, &used);
                                   if (used != rest.size() || !std::isfinite(seconds) || seconds < 0)
                                       throw CommandError("tick needs a finite number of seconds, 0 or more");
                                   // A tick of 0.25 adds 250000000 nanoseconds, and a fraction of
                                   // a nanosecond is cut off.
                                   now += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::duration<double>(seconds));
                               } else {
                                   throw CommandError("unknown command \"" + command + "\"");
                               }
                           } catch (const std::invalid_argument&) {
                               // stod throws this when it finds no number at all, as for a tick
                               // without an argument. A number too large for a double goes to the
                               // next handler.
                               throw CommandError("line " + std::to_string(number) + ": tick needs a number of seconds");
                           } catch (const std::out_of_range&) {
                               throw CommandError("line " + std::to_string(number) + ": tick needs a number of seconds");
                           } catch (const CommandError& error) {
                               // Puts the script's line number in front of messages from the
                               // branches above, which don't know it.
                               throw CommandError("line " + std::to_string(number) + ": " + error.what());
                           }
                           // Printed after each command that worked, so when a later line fails,
                           // the output for the lines before it has already been written.
                           printLine({{"line", line},
                                      {"latestRecordJSON", timeline.latestRecordJSON()},
                                      {"records", timeline.finishedRecords().size()}});
                       }
                       return 0;
                   });

// touch(1): the file's times set to now, made empty when missing.
void touchFile(const std::string& path) {
    // Opened without O_TRUNC, so an existing file keeps its contents and just its times change.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) throw CommandError("cannot touch " + path + ": " + std::strerror(errno));
    // A null times argument sets both the access and the modification time to now.
    const int result = ::futimens(fd, nullptr);
    // close may overwrite errno, so the value is saved before it is called.
    const int error = errno;
    ::close(fd);
    if (result != 0) throw CommandError("cannot touch " + path + ": " + std::strerror(error));
}

TOVRIN_DEV_COMMAND("video assets",
                   "Replay open PATH, discard PATH and touch PATH lines on the source asset cache (standard input or "
                   "--script FILE)",
                   {}, [](Arguments& a) {
                       VideoSourceAssets assets;
                       // Each asset gets a number when it is made, so a reused one shows its first number.
                       std::map<const VideoSourceAsset*, int> numbers;
                       std::vector<std::shared_ptr<VideoSourceAsset>> made;  // keeps every number's asset alive
                       // Lists the cache's entries in the order the cache holds them, and is
                       // called after the command so that the line shows its effect.
                       auto keys = [&] {
                           Json out = Json::array();
                           for (const auto& entry : assets.recent()) out.push_back(entry.url);
                           return out;
                       };
                       for (const auto& [number, line] : scriptLines(a)) {
                           const auto [command, path] = splitCommand(line);
                           // The command is tested here as well, so an unknown word without a path
                           // gets the unknown command message and not a usage line.
                           if (path.empty() && (command == "open" || command == "discard" || command == "touch"))
                               throw CommandError("line " + std::to_string(number) + ": usage: " + command + " PATH");
                           if (command == "open") {
                               auto asset = assets.asset(path);
                               // emplace leaves an existing entry alone, so an asset keeps its
                               // first number. Opening a, b and a again prints 1, 2 and then 1 if
                               // the cache handed back the same object, or 3 if it made a new one.
                               const auto [entry, isNew] = numbers.emplace(asset.get(), int(numbers.size()) + 1);
                               // The map holds bare pointers. If an asset were freed, a new one
                               // could land at its address and be given the old number.
                               if (isNew) made.push_back(asset);
                               printLine({{"open", path},
                                          {"reused", assets.lastLookupReused()},
                                          {"asset", entry->second},
                                          {"keys", keys()}});
                           } else if (command == "discard") {
                               assets.discard(path);
                               printLine({{"discard", path}, {"keys", keys()}});
                           } else if (command == "touch") {
                               // Changes the file's times without telling the cache, so the next
                               // open shows how the cache deals with a changed file.
                               touchFile(path);
                               printLine({{"touch", path}, {"keys", keys()}});
                           } else {
                               throw CommandError("line " + std::to_string(number) + ": unknown command \"" + command + "\"");
                           }
                       }
                       return 0;
                   });


// MARK: video sim

double scriptNumber(const std::string& word) { return scriptFiniteNumber(word, "the argument"); }

// What the desktop was shown, for the sim's output.
class SimNowPlayingSystem final : public NowPlayingSystem {
public:
    // Each call replaces the last snapshot, and nullopt clears it, so the output shows the latest
    // state and not a history.
    void publish(const std::optional<NowPlayingSnapshot>& snapshot) override { published = snapshot; }
    // The handler is dropped because the script's remote command calls the coordinator directly.
    void setCommandHandler(CommandHandler, double) override {}
    std::optional<NowPlayingSnapshot> published;
};

Json optionalPath(const std::optional<std::filesystem::path>& path) { return path ? Json(path->string()) : Json(nullptr); }

Json videoStateJson(const VideoViewerState& v) {
    // Members that may be missing start as null and are filled when there is a value, so the keys
    // are the same on every line and lines can be compared.
    Json intent = nullptr;
    if (const auto& i = v.resolvedOpenIntent())
        intent = {{"seconds", i->seconds}, {"autoplay", i->autoplay}, {"source", rawValue(i->source)}};
    Json pixels = nullptr;
    if (const auto& p = v.pixelSize()) pixels = {{"width", p->width}, {"height", p->height}};
    return {{"loadedURL", optionalPath(v.loadedURL())},
            {"pixelSize", pixels},
            {"isPlaying", v.isPlaying()},
            {"currentTime", v.currentTime()},
            {"duration", v.duration()},
            {"playbackRate", v.playbackRate()},
            {"volume", v.volume()},
            {"isMuted", v.isMuted()},
            {"zoomScale", v.zoomScale()},
            {"fitScale", v.fitScale()},
            {"isZoomedToFit", v.isZoomedToFit()},
            {"contentOffset", {{"x", v.contentOffset().x}, {"y", v.contentOffset().y}}},
            {"viewportSize", {{"width", v.viewportSize().width}, {"height", v.viewportSize().height}}},
            {"errorMessage", optionalJson(v.errorMessage())},
            {"isShowingLoadingIndicator", v.isShowingLoadingIndicator()},
            {"isAwaitingReadiness", v.isAwaitingReadiness()},
            {"snapshotStatusMessage", optionalJson(v.snapshotStatusMessage())},
            {"isSavingSnapshot", v.isSavingSnapshot()},
            {"resolvedOpenIntent", intent},
            {"isImmersive", v.isImmersive()},
            {"isPreviewingSelection", v.isPreviewingSelection()},
            {"isPlayingMoments", v.isPlayingMoments()},
            {"lastSnapshotURL", optionalPath(v.lastSnapshotURL())},
            {"loadGeneration", v.loadGeneration()},
            {"seekGeneration", v.seekGeneration()},
            {"isProgressRecordingArmed", v.isProgressRecordingArmed()}};
}

// One simulated viewer: the real model over the scripted player, a fake
// clock for its waits and the store's debounce, Now Playing on a display
// that only remembers what it was shown.
class VideoSim {
public:
    explicit VideoSim(const Arguments& a) {
        ensureCoreApplication();
        if (const auto support = a.value("support")) {
            VideoPlaybackProgressStore::Services services;
            // The store's write timer runs on the fake clock, so a debounced write waits for the
            // script's clock and not for real time.
            services.timer = m_clock.makeWriteTimer();
            m_store = std::make_shared<VideoPlaybackProgressStore>(
                VideoPlaybackProgressStore::InFolder{std::filesystem::absolute(*support)},
                VideoPlaybackProgressConfiguration{}, std::move(services));
        } else {
            // Without --support the store is made with no folder, and positions live in memory for
            // this run.
            m_store = std::make_shared<VideoPlaybackProgressStore>();
        }
        VideoViewerState::Services services;
        auto player = std::make_unique<test::ScriptedVideoPlayer>();
        // The pointer is taken before the player is moved into the services. The model owns it
        // from then on, and the script still needs it to play the part of the media backend.
        m_player = player.get();
        services.player = std::move(player);
        services.loadingIndicatorTimer = m_clock.delays();
        // The timeline asks m_clock through this for the time, so the clock must outlive the
        // model.
        services.openTimeline = std::make_unique<VideoOpenTimeline>([this] { return m_clock.now(); });
        m_state = std::make_shared<VideoViewerState>(std::make_shared<VisualViewerPresentationMemory>(), m_store,
                                                     VideoViewerState::MediaStackSetup{}, std::move(services));
        m_coordinator = std::make_shared<NowPlayingCoordinator>(m_system);
        // Connected before the first script command, so Now Playing sees the model from the start.
        m_state->setNowPlaying(m_coordinator);
    }

    // Runs one script command and returns the state after it. Some commands call the model as the
    // user would, others call the scripted player as the media backend would. In both cases
    // pending work is settled before the state is read, and a wrong command throws before that.
    Json run(const std::string& command, const std::string& rest) {
        const auto words = scriptWords(rest);
        // The count must match exactly, so surplus words are an error and are not ignored.
        const auto need = [&](std::size_t count, const char* usage) {
            if (words.size() != count) throw CommandError(std::string("usage: ") + usage);
        };
        Json extra = Json::object();
        auto& v = *m_state;
        auto& p = *m_player;
        if (command == "request") {
            need(3, "request autoplay|ordinary URL ROUTE");
            // Paths are made absolute here, as they are for load and pending-seek, so the same
            // file written relative to the current folder compares equal across the three.
            if (words[0] == "autoplay")
                v.beginAutoplayOpen(std::filesystem::absolute(words[1]), words[2]);
            else if (words[0] == "ordinary")
                v.beginOrdinaryOpen(std::filesystem::absolute(words[1]), false, words[2]);
            else
                throw CommandError("usage: request autoplay|ordinary URL ROUTE");
        } else if (command == "pending-seek") {
            need(3, "pending-seek URL SECONDS AUTOPLAY");
            v.setPendingSeek(VideoViewerState::PendingSeek{std::filesystem::absolute(words[0]), scriptNumber(words[1]),
                                                           parseAutoplay(words[2])});
        } else if (command == "load") {
            // One word or three are accepted, the latter with --kind in the middle. After none the
            // kind has no effect.
            if (words.size() != 1 && !(words.size() == 3 && words[1] == "--kind"))
                throw CommandError("usage: load PATH|none [--kind video|image]");
            if (words[0] == "none") {
                v.load(std::nullopt);
            } else {
                FileItem item;
                // The item is put together from the path alone. Nothing here looks at the disk, so
                // a script can load a file that doesn't exist.
                item.id = item.url = std::filesystem::absolute(words[0]);
                item.displayName = item.url.filename().string();
                item.mediaKind = MediaKind::video;
                if (words.size() == 3) {
                    // An image item lets a script see how the video model reacts to being given
                    // something other than a video.
                    if (words[2] == "image")
                        item.mediaKind = MediaKind::image;
                    else if (words[2] != "video")
                        throw CommandError("--kind is video or image");
                }
                v.load(item);
            }
        } else if (command == "item") {
            if (words.size() == 1 && words[0] == "ready")
                p.makeReady();
            else if (words.size() == 3 && words[0] == "failed")
                p.fail(QString::fromStdString(words[1]), static_cast<qint64>(scriptNumber(words[2])));
            else
                throw CommandError("usage: item ready|failed DOMAIN CODE");
        } else if (command == "duration") {
            need(1, "duration S");
            const double seconds = scriptNumber(words[0]);
            // The item's duration is set before the waiting loads are completed with the same
            // number, so code that runs on completion and asks the player finds the value already
            // there.
            p.setItemDuration(seconds);
            p.completeDurationLoads(seconds);
        } else if (command == "tick") {
            need(1, "tick S");
            p.deliverTick(scriptNumber(words[0]));
        } else if (command == "seek-complete") {
            need(1, "seek-complete finished|unfinished");
            // The word is checked before it is compared below, or a misspelt one would count as
            // unfinished.
            if (words[0] != "finished" && words[0] != "unfinished")
                throw CommandError("usage: seek-complete finished|unfinished");
            extra["completed"] = p.completeSeek(words[0] == "finished");
        } else if (command == "end") {
            need(0, "end");
            p.end();
        } else if (command == "advance-clock") {
            need(1, "advance-clock S");
            const double seconds = scriptNumber(words[0]);
            // Zero is allowed and moves nothing, while a negative step would take the fake clock
            // backwards.
            if (seconds < 0) throw CommandError("the clock only goes forward");
            // Work still queued from earlier commands gets its turn before time moves, so a timer
            // it starts counts from the old time and not from the new one.
            test::settle();
            m_clock.advance(seconds);
        } else if (command == "play" || command == "pause" || command == "stop-moments" || command == "terminate") {
            // These four take no argument and share this check. Exactly one of the tests below
            // matches.
            need(0, command.c_str());
            if (command == "play") v.play();
            if (command == "pause") v.pause();
            if (command == "stop-moments") v.stopPlayingMoments();
            if (command == "terminate") v.prepareForTermination();
        } else if (command == "seek") {
            need(1, "seek S");
            v.seek(scriptNumber(words[0]));
        } else if (command == "step") {
            need(1, "step N");
            // The cast cuts off a fraction, so "step 1.9" moves one frame. A negative number is
            // passed on as it is.
            v.stepFrames(static_cast<int>(scriptNumber(words[0])));
        } else if (command == "volume") {
            need(1, "volume V");
            v.setVolume(static_cast<float>(scriptNumber(words[0])));
        } else if (command == "mute") {
            need(1, "mute on|off");
            if (words[0] != "on" && words[0] != "off") throw CommandError("usage: mute on|off");
            v.setMuted(words[0] == "on");
        } else if (command == "moments") {
            need(1, "moments A-B,C-D");
            v.playMoments(scriptRanges(words[0]));
        } else if (command == "viewport") {
            need(2, "viewport W H");
            v.setViewportSize(scriptNumber(words[0]), scriptNumber(words[1]));
        } else if (command == "pixel-size") {
            need(2, "pixel-size W H");
            // Answers the model's pending question about the video track, with the remaining
            // geometry left at its default. Until a script sends it, those loads stay open.
            p.completeTrackLoads(VideoPlayer::VideoTrackGeometry{scriptNumber(words[0]), scriptNumber(words[1]), {}});
        } else if (command == "zoom") {
            // The word count is part of each test, so "zoom in 2" and "zoom set" without a number
            // both end in the usage error.
            if (words.size() == 1 && words[0] == "in") v.zoomIn();
            else if (words.size() == 1 && words[0] == "out") v.zoomOut();
            else if (words.size() == 1 && words[0] == "fit") v.zoomToFit();
            else if (words.size() == 1 && words[0] == "actual") v.zoomToActualSize();
            else if (words.size() == 2 && words[0] == "set") v.setZoomScale(scriptNumber(words[1]));
            else throw CommandError("usage: zoom in|out|fit|actual|set S");
        } else if (command == "pan") {
            need(2, "pan DX DY");
            v.pan(scriptNumber(words[0]), scriptNumber(words[1]));
        } else if (command == "remote") {
            using Kind = NowPlayingCommand::Kind;
            NowPlayingCommand remote;
            if (words.size() == 1 && words[0] == "play") remote.kind = Kind::play;
            else if (words.size() == 1 && words[0] == "pause") remote.kind = Kind::pause;
            else if (words.size() == 1 && words[0] == "toggle") remote.kind = Kind::togglePlayPause;
            else if (words.size() == 1 && words[0] == "skip-forward") remote.kind = Kind::skipForward;
            else if (words.size() == 1 && words[0] == "skip-back") remote.kind = Kind::skipBackward;
            else if (words.size() == 2 && words[0] == "position") remote = NowPlayingCommand::seek(scriptNumber(words[1]));
            else throw CommandError("usage: remote play|pause|toggle|skip-forward|skip-back|position S");
            // Goes through the coordinator, the way a command from the desktop would, and not
            // straight to the model. Its answer is printed as handled.
            extra["handled"] = m_coordinator->handle(remote);
        } else {
            throw CommandError("unknown command \"" + command + "\"");
        }
        // Lets deferred work finish before the state is read. Without this the line would show the
        // model halfway through the command.
        test::settle();
        Json out = videoStateJson(v);
        out["isWaitingForReadiness"] = v.isWaitingForReadiness();
        Json calls = Json::array();
        for (const auto& call : p.takeCalls()) calls.push_back(call);
        out["playerCalls"] = std::move(calls);
        out["durableWriteCount"] = m_store->durableWriteCount();
        out["latestRecordJSON"] = v.openTimeline().latestRecordJSON();
        Json shown = nullptr;
        // Stays null while nothing is published, which is also what a cleared display prints.
        if (m_system->published)
            shown = {{"title", m_system->published->title}, {"elapsed", m_system->published->elapsed},
                     {"isPlaying", m_system->published->isPlaying}};
        out["nowPlaying"] = std::move(shown);
        // Added last, so completed and handled appear just on the lines of the commands that set
        // them.
        for (auto& [key, value] : extra.items()) out[key] = value;
        return out;
    }

private:
    // Declared first and so destroyed last, because the timers and the timeline made in the
    // constructor depend on it.
    test::FakeClock m_clock;
    std::shared_ptr<VideoPlaybackProgressStore> m_store;
    // Doesn't own the player. It is valid for as long as m_state keeps the player alive.
    test::ScriptedVideoPlayer* m_player = nullptr;
    // Created together with the object, so it is ready when the constructor hands it to the
    // coordinator.
    std::shared_ptr<SimNowPlayingSystem> m_system = std::make_shared<SimNowPlayingSystem>();
    std::shared_ptr<NowPlayingCoordinator> m_coordinator;
    // Declared last, so this reference is dropped before the clock, the store and the coordinator
    // it was built on.
    std::shared_ptr<VideoViewerState> m_state;
};

TOVRIN_DEV_COMMAND("video sim",
                   "Replay a script against the video viewer model on a scripted player and a fake clock, one JSON "
                   "object a line (standard input or --script FILE; resume positions in --support DIR, else in "
                   "memory): request autoplay|ordinary URL ROUTE, pending-seek URL S AUTOPLAY, load PATH|none "
                   "[--kind video|image], item ready|failed DOMAIN CODE, duration S, tick S, seek-complete "
                   "finished|unfinished, end, advance-clock S, play, pause, seek S, step N, volume V, mute on|off, "
                   "moments A-B,C-D, stop-moments, viewport W H, pixel-size W H, zoom in|out|fit|actual|set S, pan DX "
                   "DY, remote play|pause|toggle|skip-forward|skip-back|position S, terminate",
                   {}, [](Arguments& a) {
                       // The script is read before the simulator is made, so an unreadable script
                       // fails before a support folder is opened.
                       const auto lines = scriptLines(a);
                       VideoSim sim(a);
                       runScriptLines(lines, [&](const ScriptLine& line) {
                           const auto [command, rest] = splitCommand(line.text);
                           Json out = sim.run(command, rest);
                           // The script line is added to its own result, so that output can be
                           // matched to input without counting lines.
                           out["line"] = line.text;
                           printLine(out);
                       });
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
