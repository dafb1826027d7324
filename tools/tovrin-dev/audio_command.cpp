// tovrin-dev audio: the audio viewer model replayed on scripted players and
// a fake timer, and a real file played through the Qt Multimedia players.
//
//   printf 'load a.m4a\nloaded 60\nplay\ntick 1.5\n' | tovrin-dev audio sim
//   tovrin-dev audio sim --script steps.txt
//   tovrin-dev audio play tone.wav --seek 1 --for 2
#include "command_registry.h"
#include "core_application.h"
#include "script_lines.h"
#include "script_numbers.h"

#include "Tovrin/core/core.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "tests/support/end_counting_audio_opener.h"
#include "tests/support/scripted_audio_player.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaDevices>

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace tovrin::dev {
namespace {

// The match is exact and case-sensitive: on, true, off and false are taken, while "On" or "1"
// throws. The refused word is quoted back, so a failing script line shows what was wrong.
bool onOff(const std::string& word) {
    if (word == "on" || word == "true") return true;
    if (word == "off" || word == "false") return false;
    throw CommandError("expected on or off, not \"" + word + "\"");
}

// Id and url are the same absolute path, so a relative name resolves against the current
// directory: a.m4a run from /tmp gives /tmp/a.m4a, shown as a.m4a. Nothing here checks that the
// file exists, which lets a simulated script name files that were never made. The kind is set to
// audio whatever the extension.
FileItem audioItem(const std::string& path) {
    FileItem item;
    item.id = item.url = std::filesystem::absolute(path);
    item.displayName = item.url.filename().string();
    item.mediaKind = MediaKind::audio;
    return item;
}

// Stands in for the system's now-playing panel by turning each call into one line of text, kept in
// arrival order. The list is public because the sim command empties it after every script line.
class RecordingNowPlaying final : public NowPlayingSystem {
public:
    void publish(const std::optional<NowPlayingSnapshot>& snapshot) override {
        if (!snapshot) {
            calls.push_back("clear");
            return;
        }
        // Numbers go through the stream's default six significant digits, so 1234.5678 seconds
        // reads 1234.57. A playing audio file titled a.m4a at 1.5 of 60 seconds gives "publish
        // a.m4a 1.5/60 rate 1 playing audio".
        std::ostringstream out;
        out << "publish " << snapshot->title << " " << snapshot->elapsed << "/" << snapshot->duration << " rate "
            << snapshot->rate << (snapshot->isPlaying ? " playing" : " paused") << (snapshot->isVideo ? " video" : " audio");
        calls.push_back(out.str());
    }
    // Only whether a handler was given is recorded. The handler itself is not kept, so no panel
    // command can come back through this class. The skip is cut to whole seconds, 10.9 giving
    // "commands skip 10", and is left out when the handler is empty.
    void setCommandHandler(CommandHandler handler, double skip) override {
        std::ostringstream out;
        out << (handler ? "commands skip " : "commands none") << (handler ? std::to_string(int(skip)) : "");
        calls.push_back(out.str());
    }
    std::vector<std::string> calls;
};

// Reads the model without changing it, so printing the state between script lines cannot affect
// the replay. Optional values that are absent become JSON null rather than missing keys, which
// keeps the same keys on each output line.
Json stateJson(const AudioViewerState& s) {
    Json pending = nullptr;
    if (const auto& p = s.pendingSeek())
        pending = {{"url", p->url.toLocalFile().toStdString()}, {"seconds", p->seconds}, {"autoplay", p->autoplay}};
    Json ranges = Json::array();
    // Each range becomes a two-element array, start then end, in the model's own order, so
    // previewIndex can be read against this list.
    for (const ClipRange& r : s.previewRanges()) ranges.push_back({r.start, r.end});
    return {{"loadedURL", s.loadedURL() ? Json(s.loadedURL()->toLocalFile().toStdString()) : Json(nullptr)},
            {"hasPlayer", s.player() != nullptr},
            {"isPlaying", s.isPlaying()},
            {"currentTime", s.currentTime()},
            {"duration", s.duration()},
            {"playbackRate", s.playbackRate()},
            {"volume", s.volume()},
            {"isMuted", s.isMuted()},
            {"errorMessage", optionalText(s.errorMessage())},
            {"isPreviewingSelection", s.isPreviewingSelection()},
            {"isPlayingMoments", s.isPlayingMoments()},
            {"previewRanges", std::move(ranges)},
            {"previewIndex", s.previewIndex()},
            {"momentsReturnTime", s.momentsReturnTime() ? Json(*s.momentsReturnTime()) : Json(nullptr)},
            {"pendingSeek", std::move(pending)},
            {"loadGeneration", s.loadGeneration()},
            {"isLoading", s.isLoading()},
            {"timerRunning", s.isProgressTimerRunning()}};
}

// Moves the strings out and then clears the caller's list, so each call is reported once, under
// the script line that caused it. An empty list gives an empty array, not null.
Json drain(std::vector<std::string>& calls) {
    Json out = Json::array();
    for (auto& c : calls) out.push_back(std::move(c));
    calls.clear();
    return out;
}

TOVRIN_DEV_COMMAND("audio sim",
                   "Replay a script against the audio viewer model on scripted players and a fake timer, one JSON "
                   "object a line (standard input or --script FILE): load PATH|none, loaded D, failed, tick S, end "
                   "[--player old|current], play, pause, seek S, rate R, volume V, mute on|off, moments A-B,C-D, "
                   "stop-moments, pending-seek PATH S AUTOPLAY, advance S",
                   {}, [](Arguments& a) {
                       const auto lines = scriptLines(a);
                       // The bench and the model live outside the per-line callback, so state
                       // carries over from one script line to the next. The bench is declared
                       // first and therefore destroyed last, after the model that took its
                       // services.
                       test::ScriptedAudioBench bench;
                       auto system = std::make_shared<RecordingNowPlaying>();
                       auto coordinator = std::make_shared<NowPlayingCoordinator>(system);
                       auto audio = std::make_shared<AudioViewerState>(bench.services());
                       // Connected before the first script line runs, so even the first load has
                       // its now-playing calls recorded.
                       audio->setNowPlaying(coordinator);
                       runScriptLines(lines, [&](const ScriptLine& script) {
                           const std::string& line = script.text;
                           const auto w = scriptWords(line);
                           const std::string& command = w.front();
                           // The count leaves out the command word itself: "load a.m4a" is two
                           // words and passes need(1). Extra words are refused as well as missing
                           // ones, and the check has to come before w[1] and later words are read.
                           const auto need = [&](std::size_t count, const char* usage) {
                               if (w.size() != count + 1) throw CommandError(std::string("usage: ") + usage);
                           };
                           // Holds what the bench answered to commands such as loaded, tick and
                           // end. It stays empty for the others and is merged into the output
                           // object at the end.
                           Json extra = Json::object();
                           if (command == "load") {
                               need(1, "load PATH|none");
                               if (w[1] == "none")
                                   audio->load(std::optional<FileItem>());
                               else
                                   audio->load(audioItem(w[1]));
                           } else if (command == "loaded") {
                               need(1, "loaded D");
                               extra["answered"] = bench.completeOpen(scriptFiniteNumber(w[1], "D"));
                           } else if (command == "failed") {
                               need(0, "failed");
                               extra["answered"] = bench.failOpen();
                           } else if (command == "tick") {
                               need(1, "tick S");
                               // The player is moved before the timer fires, so the tick finds the
                               // new position: "tick 1.5" puts the player at 1.5 and then fires
                               // once. With no player yet, the timer is still fired and
                               // "delivered" tells the bench's answer.
                               if (auto* p = bench.lastPlayer()) p->moveTo(scriptFiniteNumber(w[1], "S"));
                               extra["delivered"] = bench.fireTimer();
                           } else if (command == "advance") {
                               need(1, "advance S");
                               // Unlike tick, this leaves the timer alone, so a script can let the
                               // player run on without the model being told by a tick.
                               if (auto* p = bench.lastPlayer()) p->advance(scriptFiniteNumber(w[1], "S"));
                           } else if (command == "end") {
                               // A bare end means the current player, the same as "--player
                               // current". With no player nothing is finished and "delivered" is
                               // false.
                               if (w.size() == 1 || (w.size() == 3 && w[1] == "--player" && w[2] == "current")) {
                                   auto* p = bench.lastPlayer();
                                   if (p) p->finish();
                                   extra["delivered"] = p != nullptr;
                               } else if (w.size() == 3 && w[1] == "--player" && w[2] == "old") {
                                   // Lets a script have an already released player report its end,
                                   // to see whether a late signal disturbs the model's present
                                   // state.
                                   extra["delivered"] = bench.finishReleased();
                               } else {
                                   throw CommandError("usage: end [--player old|current]");
                               }
                           } else if (command == "play") {
                               need(0, "play");
                               audio->play();
                           } else if (command == "pause") {
                               need(0, "pause");
                               audio->pause();
                           } else if (command == "seek") {
                               need(1, "seek S");
                               audio->seek(scriptFiniteNumber(w[1], "S"));
                           } else if (command == "rate") {
                               need(1, "rate R");
                               // The number is read as a double and narrowed to float for the
                               // model, so 1.1 arrives as the nearest float, about 1.10000002.
                               audio->setPlaybackRate(float(scriptFiniteNumber(w[1], "R")));
                           } else if (command == "volume") {
                               need(1, "volume V");
                               audio->setVolume(float(scriptFiniteNumber(w[1], "V")));
                           } else if (command == "mute") {
                               need(1, "mute on|off");
                               audio->setMuted(onOff(w[1]));
                           } else if (command == "moments") {
                               need(1, "moments A-B,C-D");
                               audio->playMoments(scriptRanges(w[1]));
                           } else if (command == "stop-moments") {
                               need(0, "stop-moments");
                               audio->stopPlayingMoments();
                           } else if (command == "pending-seek") {
                               need(3, "pending-seek PATH S AUTOPLAY");
                               // The path is made absolute in the same way as in audioItem, so a
                               // pending seek and a later load of the same relative name refer to
                               // the same file. It may be set before that load.
                               audio->setPendingSeek(AudioViewerState::PendingSeek{
                                   QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(w[1]).string())),
                                   scriptFiniteNumber(w[2], "S"), onOff(w[3] == "true" ? "on" : w[3] == "false" ? "off" : w[3])});
                           } else {
                               throw CommandError("unknown command \"" + command + "\"");
                           }
                           // Runs after every command and before the calls are drained, so
                           // whatever the refresh sends to the panel is printed under this line
                           // and not the next.
                           coordinator->refresh();
                           Json reports = Json::array();
                           for (const auto& f : bench.reports)
                               reports.push_back({{"code", rawValue(f.code)},
                                                  {"title", f.presentation.title},
                                                  {"message", f.presentation.message}});
                           // Cleared once copied, so a failure appears only under the line during
                           // which it was reported.
                           bench.reports.clear();
                           Json out = {{"line", line},
                                       {"state", stateJson(*audio)},
                                       {"playerCalls", drain(bench.calls)},
                                       {"nowPlaying", drain(system->calls)},
                                       {"reports", std::move(reports)}};
                           for (auto& [key, value] : extra.items()) out[key] = value;
                           // Flushing after each object lets a reader on a pipe follow the replay
                           // line by line, and keeps earlier results visible if a later line
                           // throws.
                           std::cout << json::encodeCompact(out) << std::endl;
                       });
                       // A failed open is part of the replayed behaviour and is shown in the state
                       // and reports, so it does not change the exit status.
                       return 0;
                   });

// Qt allows one application object per process, so an existing GUI one is reused and a non-GUI one
// is refused. The function may be called repeatedly, as the object it creates is static.
QGuiApplication& ensureAudioCommandApplication() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
    if (QCoreApplication::instance()) throw CommandError("a non-GUI application object already exists");
    // Both variables must be set before the application and the multimedia classes are created,
    // because Qt reads them when it picks its plugins. A value already in the environment wins, so
    // a caller can still choose another platform or backend.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static like the object itself.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// The command's wait turn. Released players and openers go with deferred
// deletes, which a wait outside any event loop runs only when asked.
void audioPlayTurn() {
    awaitEvents(5);
    // A null receiver means deferred deletes for all objects in this thread are run, not just
    // those of one player.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How long the event loop keeps turning once the players are gone: the
// sound server answers the stream's removal, its sink changes state, and Qt
// reads that sink again, within it.
constexpr qint64 kSoundServerSettleMs = 250;

// The players, then what opened them, go while the application and its
// sound server connection are alive, and the event loop turns on until the
// server's answers to their streams' removal are read. Left to the end of
// the process, the streams went at once before exit, and Qt Multimedia 6.4
// disconnects from PulseAudio there without its main loop's lock: an answer
// read meanwhile aborted libpulse ("pa_atomic_load(&(pd)->_ref) >= 1").
void releaseAudioPlayers(std::shared_ptr<AudioViewerState>& audio,
                         std::shared_ptr<test::EndCountingAudioOpener>& opener) {
    // The pointers are taken by reference, so the caller's own are null afterwards. Anything still
    // wanted from the model or the opener must be read before this call.
    audio->unload();
    audio.reset();
    opener.reset();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kSoundServerSettleMs) audioPlayTurn();
}

TOVRIN_DEV_COMMAND("audio play",
                   "Play FILE through the audio viewer model and its Qt Multimedia players (offscreen) and print the "
                   "duration, the positions seen, the ends of media reported and the audio output: [--seek S] [--for S] "
                   "(default: until the end, at most 60 s)",
                   {}, [](Arguments& a) {
                       const auto& args = a.positional(1, "audio play FILE [--seek S] [--for S]");
                       struct stat status {};
                       // Checked before any Qt object exists, so a wrong path fails quickly.
                       // Directories and devices are refused, while a symbolic link to a regular
                       // file passes, since stat follows it.
                       if (::stat(args[0].c_str(), &status) != 0 || !S_ISREG(status.st_mode))
                           throw CommandError("no file at " + args[0]);
                       const std::optional<double> seekTo = a.optionalDouble("seek");
                       const std::optional<double> forSeconds = a.optionalDouble("for");
                       // Writing the test as !(x > 0) also refuses NaN, for which the comparison
                       // is false, along with 0 and negative values.
                       if ((seekTo && !std::isfinite(*seekTo)) || (forSeconds && !(*forSeconds > 0)))
                           throw CommandError("--seek and --for take finite seconds, --for above 0");
                       ensureAudioCommandApplication();
                       std::vector<TovrinFailure> reports;
                       AudioViewerState::Services services;
                       auto opener = std::make_shared<test::EndCountingAudioOpener>(
                           std::make_shared<QtMultimediaAudioPlayerOpener>());
                       // The opener is shared with the model but also held here, because its count
                       // of ends is read after playback.
                       services.opener = opener;
                       // The callback holds a reference to reports, which is declared before the
                       // model and so outlives it.
                       services.reportFailure = [&reports](const TovrinFailure& f) { reports.push_back(f); };
                       auto audio = std::make_shared<AudioViewerState>(std::move(services));
                       const FileItem item = audioItem(args[0]);
                       const QUrl url = QUrl::fromLocalFile(QString::fromStdString(item.url.string()));
                       // Set before the load so the model already has it when the file opens. It
                       // asks for autoplay, which is why play() is called further down only when
                       // no seek was given.
                       if (seekTo) audio->setPendingSeek(AudioViewerState::PendingSeek{url, *seekTo, true});
                       audio->load(item);
                       // The condition is tested before the first turn and once more after the
                       // time runs out, so something that became true in the last turn still
                       // counts.
                       const auto runUntil = [](const std::function<bool()>& done, qint64 ms) {
                           QElapsedTimer clock;
                           clock.start();
                           while (!done() && clock.elapsed() < ms) audioPlayTurn();
                           return done();
                       };
                       // Loading finishes through events, so the loop must turn here. The result
                       // is not used: the loaded URL, checked below, decides between success and
                       // failure.
                       runUntil([&] { return !audio->isLoading(); }, test::eventWaitMs());
                       Json out = {{"file", item.url.string()}};
                       // Where the sound went; none: the player played silently.
                       const auto outputs = QMediaDevices::audioOutputs();
                       out["audioOutput"] = outputs.isEmpty()
                                                ? Json(nullptr)
                                                : Json(QMediaDevices::defaultAudioOutput().description().toStdString());
                       if (!audio->loadedURL()) {
                           Json failures = Json::array();
                           for (const auto& f : reports) failures.push_back({{"code", rawValue(f.code)}, {"message", f.presentation.message}});
                           out["errorMessage"] = optionalText(audio->errorMessage());
                           out["failures"] = std::move(failures);
                           printJson(out);
                           // Copied out before the release, which leaves the model pointer null.
                           // The JSON is already printed by then, so the details come out ahead of
                           // the error.
                           const std::string why = audio->errorMessage().value_or("the file did not load");
                           releaseAudioPlayers(audio, opener);
                           throw CommandError(why);
                       }
                       out["duration"] = audio->duration();
                       if (!seekTo) audio->play();
                       Json positions = Json::array();
                       bool ended = false;
                       // Connected after loading and after play(), so the list holds the positions
                       // signalled from here on. The handler refers to local variables and must be
                       // disconnected before they are given up.
                       const auto seen = QObject::connect(audio.get(), &ObservableObject::changed, [&](PropertyId id) {
                           if (id == AudioViewerProperty::currentTime) positions.push_back(audio->currentTime());
                       });
                       // "--for 2" becomes 2000 ms of wall-clock time, whatever the playback rate
                       // or the length of the file.
                       const qint64 limit = forSeconds ? qint64(*forSeconds * 1000) : qint64(test::eventWaitMs());
                       runUntil([&] {
                           // Both parts are needed: a stop halfway is not an end, and neither is
                           // being near the end while still playing. The 0.05 s margin allows for
                           // a last position just short of the duration, so a 2 s file counts as
                           // ended from 1.95 s.
                           ended = !audio->isPlaying() && audio->currentTime() >= audio->duration() - 0.05;
                           return ended;
                       }, limit);
                       // Comes after ended was decided, so stopping at the time limit is not
                       // mistaken for reaching the end. Pausing before the list is moved out also
                       // keeps any last position signalled by it.
                       audio->pause();
                       out["positions"] = std::move(positions);
                       out["ended"] = ended;
                       out["endsOfMedia"] = opener->ends();
                       out["finalTime"] = audio->currentTime();
                       printJson(out);
                       // Done before the release, so a change signalled by unloading cannot reach
                       // a handler whose list has been moved away.
                       QObject::disconnect(seen);
                       releaseAudioPlayers(audio, opener);
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
