// Merge previews from outside: the preview timeline of one occurrence or
// join, the silent clock of a preview without media, and the preview player
// run offscreen with a null sound output, its events printed one JSON
// object a line.
//
// FILE holds the composition test form that "composition build" prints.
//   composition preview FILE --occurrence ID [--join] --padding S [--at T ...]
//   composition preview-clock --duration S [--hold]
//   composition preview-play FILE --occurrence ID [--join] --padding S [--virtual-clock]
//       [--no-autoplay] [--stop-after MS] [--reload-after MS]
#include "command_registry.h"
#include "composition_arguments.h"

#include "tests/support/wait_deadline.h"

#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/compositionpreview/composition_preview_player.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/preview/silent_preview_clock.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVideoSink>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Composition = MediaComposition;

// Segments and images are written in the order the preview holds them. Each segment carries both
// its range in the source and its offset and duration, so the two can be compared when a preview
// looks shifted.
Json previewJson(const CompositionPreview& preview) {
    Json segments = Json::array();
    for (const auto& s : preview.segments)
        segments.push_back({{"url", s.url},
                            {"kind", mediaKindName(s.kind)},
                            {"sourceRange", {{"start", s.sourceRange.start}, {"end", s.sourceRange.end}}},
                            {"offset", s.offset},
                            {"duration", s.duration}});
    Json images = Json::array();
    for (const auto& i : preview.images) images.push_back({{"url", i.url}, {"offset", i.offset}, {"duration", i.duration}});
    return {{"id", preview.id.string()},
            {"segments", segments},
            {"images", images},
            {"duration", preview.duration},
            {"pictured", preview.pictured},
            {"outputMedia", json::enumRaw(preview.outputMedia, kCompositionOutputMediaNames)},
            {"canvas", {{"width", preview.canvas.width}, {"height", preview.canvas.height}}}};
}

// Shared by the preview and preview-play commands, so both read the same options and refuse the
// same input. The occurrence and padding are parsed before the build, which reports its own
// refusal through the returned variant.
CompositionPreview buildPreview(Arguments& a, const char* usage) {
    const auto& files = a.positional(1, usage);
    const Composition composition = readComposition(files[0]);
    const auto id = Uuid::parse(a.required("occurrence"));
    if (!id) throw CommandError("--occurrence is not a UUID: " + a.required("occurrence"));
    const double padding = parseDouble(a.required("padding"), "--padding");
    auto built = CompositionPreview::build(composition, *id, a.has("join"), padding);
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&built)) refuse(*failure);
    return std::get<CompositionPreview>(std::move(built));
}

TOVRIN_DEV_COMMAND("composition preview",
                   "The preview of one occurrence (or, with --join, the join after it) of the composition in FILE: "
                   "FILE --occurrence ID [--join] --padding S [--at T ...]; a refusal exits 1 with its case and message",
                   {"join"}, [](Arguments& a) {
                       const auto preview = buildPreview(a, "composition preview FILE --occurrence ID [--join] --padding S");
                       Json out = previewJson(preview);
                       Json at = Json::array();
                       for (const auto& text : a.values("at")) {
                           const double t = parseDouble(text, "--at");
                           // There may be no image at a given time; that is printed as null, so
                           // each --at value still gets one entry, in the order given.
                           const auto url = preview.imageURL(t);
                           at.push_back({{"t", t}, {"imageURL", url ? Json(*url) : Json(nullptr)}, {"showsVideo", preview.showsVideo(t)}});
                       }
                       out["at"] = at;
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition preview-clock",
                   "Create the silent clock of a preview without media: --duration S [--hold] prints {directory, url, size}; "
                   "with --hold it keeps the clock until a line arrives on standard input, then releases it",
                   {"hold"}, [](Arguments& a) {
                       const double duration = parseDouble(a.required("duration"), "--duration");
                       std::shared_ptr<SilentPreviewClock> clock;
                       try {
                           clock = SilentPreviewClock::create(duration);
                       } catch (const CompositionValidationFailure& e) {
                           throw CommandError(std::string(json::enumRaw(e.error(), kCompositionValidationErrorNames)) + ": " +
                                              e.what());
                       }
                       struct stat info {};
                       ::stat(clock->url().c_str(), &info);
                       // std::endl flushes, so a process reading through a pipe receives the path
                       // before this one blocks on standard input.
                       std::cout << Json{{"directory", clock->directory().string()},
                                         {"url", clock->url().string()},
                                         {"size", std::int64_t(info.st_size)}}
                                        .dump()
                                 << std::endl;
                       if (a.has("hold")) {
                           std::string line;
                           // getline also returns when standard input is closed, so the end of the
                           // input releases the clock just as a line does.
                           std::getline(std::cin, line);
                           // The reference is dropped before "released" is printed, so a reader
                           // can take that line as the sign that this command no longer holds the
                           // clock.
                           clock.reset();
                           std::cout << Json{{"released", true}}.dump() << std::endl;
                       }
                       return 0;
                   });

// Flushed after every event, so a reader sees each line when it happens and not when a buffer
// fills.
void emitEvent(Json event) {
    std::cout << event.dump() << std::endl;
}

TOVRIN_DEV_COMMAND(
    "composition preview-play",
    "Run the preview player offscreen with a null sound output: FILE --occurrence ID [--join] --padding S "
    "[--virtual-clock] [--no-autoplay] [--stop-after MS] [--reload-after MS]; prints one JSON event a line "
    "(state, seconds, frame, error) and ends when playback ends, after --stop-after, or when idle",
    {"join", "virtual-clock", "no-autoplay"}, [](Arguments& a) {
        // Built before the application object, so a bad option or a refused preview ends the
        // command without starting the GUI platform.
        const auto preview =
            buildPreview(a, "composition preview-play FILE --occurrence ID [--join] --padding S");
        const bool virtualClock = a.has("virtual-clock");
        const auto stopAfter = a.optionalInt("stop-after");
        const auto reloadAfter = a.optionalInt("reload-after");
        // The platform is chosen while QGuiApplication is constructed, so the variable has to be
        // set before that. A value already in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast it.
        static int argc = 1;
        static char name[] = "tovrin-dev";
        static char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);

        CompositionPreviewPlayer::Environment environment;
        environment.makeSoundOutput = [virtualClock](bool) { return PreviewSoundOutput::makeNull(virtualClock); };
        CompositionPreviewPlayer player(environment);
        QVideoSink sink;
        player.setVideoSink(&sink);

        std::string state = "idle";
        // Prints the state only when it differs from the last one printed, so it can be called
        // freely after anything that may have changed it. Preparing takes precedence over an
        // existing player. The starting value is "idle", so no line appears until the player
        // leaves that state.
        auto report = [&] {
            std::string now = player.preparing() ? "preparing" : player.player() ? "ready" : "idle";
            if (now == state) return;
            state = now;
            emitEvent({{"event", "state"}, {"state", state}});
        };
        QObject::connect(&player, &ObservableObject::changed, &app, [&](PropertyId id) {
            if (id == CompositionPreviewPlayer::secondsKey) emitEvent({{"event", "seconds"}, {"seconds", player.seconds()}});
            if (id == CompositionPreviewPlayer::errorKey && player.error())
                emitEvent({{"event", "error"}, {"message", *player.error()}});
            // The playback signals are connected when the player announces a playback, because
            // none exists before loading and a reload can announce one again.
            if (id == CompositionPreviewPlayer::playerKey && player.player()) {
                auto* playback = player.player();
                // A negative segment means a black frame: -1 prints "black": true and a null
                // segment, while 0 prints "black": false and segment 0.
                QObject::connect(playback, &PreviewPlayback::framePresented, &app, [](qint64 frame, int segment) {
                    emitEvent({{"event", "frame"}, {"frame", frame}, {"black", segment < 0},
                               {"segment", segment < 0 ? Json(nullptr) : Json(segment)}});
                });
                QObject::connect(playback, &PreviewPlayback::reachedEnd, &app, [&] {
                    emitEvent({{"event", "end"}, {"seconds", player.player() ? player.player()->currentSeconds() : 0.0}});
                    // After the last tick, which is still queued.
                    QMetaObject::invokeMethod(&app, [&] { app.quit(); }, Qt::QueuedConnection);
                });
            }
            report();
        });
        QObject::connect(&player, &CompositionPreviewPlayer::loadEnded, &app, [&] {
            report();
            // Nothing will play: a failed load, or a player left paused with no deadline.
            if (!player.player() || (!player.player()->isPlaying() && !stopAfter && !reloadAfter))
                QTimer::singleShot(0, &app, [&] { app.quit(); });
        });
        // A virtual clock moves one step at a time, as fast as the decoder keeps up.
        QTimer pump;
        if (virtualClock) {
            // An interval of 0 fires each time the event loop has worked through its pending
            // events, so frames and state changes are delivered between steps.
            pump.setInterval(0);
            QObject::connect(&pump, &QTimer::timeout, &app, [&] {
                // The playback is fetched anew on every tick, since it can be missing before
                // loading ends or after a stop.
                if (auto* playback = player.player(); playback && playback->isPlaying()) {
                    // Keep to the decoder, so that every step has its picture.
                    playback->waitForDecoding(playback->currentSeconds() + PreviewPlayback::kStepMilliseconds / 1000.0,
                                              test::eventWait());
                    // The step is in milliseconds and is multiplied by 1000 here but divided by
                    // 1000.0 above: a step of 20 would wait for 0.02 s ahead and advance the
                    // output by 20000. The clock moves before step(), so the step works with the
                    // new time.
                    playback->soundOutput().advance(PreviewPlayback::kStepMilliseconds * 1000);
                    playback->step();
                }
            });
            pump.start();
        }
        // The state is reported between stop and quit, so a change to "idle" is printed before the
        // loop ends.
        if (stopAfter) QTimer::singleShot(int(*stopAfter), &app, [&] {
            player.stop();
            report();
            app.quit();
        });
        // Loads the same preview again with the same autoplay choice. The lambda refers to locals
        // of this command, which stay alive because app.exec() runs inside it.
        if (reloadAfter) QTimer::singleShot(int(*reloadAfter), &app, [&] { player.load(preview, !a.has("no-autoplay")); });
        // Printed ahead of load(), so this line comes first even if loading emits events at once.
        // The report() after it picks up a state already reached, and prints nothing if that state
        // was announced.
        emitEvent({{"event", "load"}, {"duration", preview.duration}, {"segments", preview.segments.size()}});
        player.load(preview, !a.has("no-autoplay"));
        report();
        // Bounded: a preview never runs past its duration plus a margin.
        QTimer::singleShot(int((preview.duration + 30) * 1000), &app, [&] {
            emitEvent({{"event", "timeout"}});
            app.exit(1);
        });
        const int rc = app.exec();
        // The driver's own clean-up reports nothing.
        QObject::disconnect(&player, nullptr, &app, nullptr);
        player.stop();
        return rc;
    });

}  // namespace
