// The video player surface from outside: a script of gestures and model
// values played against the real surface offscreen with a recording model,
// the overlay the surface shows for a retrieval, error and loading state,
// the paused frame's Live Text key, and the surface's views for ui shot.
//
//   tovrin-dev video surface --script gestures.txt      # one JSON line per script line
//   tovrin-dev video states --retrieval failed:offline --retrieval-url /c/a.mov --selected /c/./a.mov
//   tovrin-dev video live-text-key --enabled yes --playing no --time 12.3456 --url /m/a.mov
//
// Script lines: view W H, video-size W H|none, zoom S, offset X Y,
// can-pan yes|no, fit yes|no, immersive yes|no, wheel DX DY [pixel|angle],
// magnify M [--other-window] [--sheet] [--hidden] [--outside], click,
// double-click, drag DX DY, timeline-id ID|none, ready, in-window yes|no,
// live-text yes|no, playing yes|no, time S, url U|none, advance MS.
#include "command_registry.h"
#include "fixed_look_application.h"
#include "script_numbers.h"

#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/uikit/uikit.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "Tovrin/videoviewer/video_surface_decisions.h"
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "tests/support/fake_delay_timer.h"

#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWheelEvent>

#include <fstream>
#include <iostream>
#include <sstream>

namespace tovrin::dev {
namespace {

// A picture in the manner of ffmpeg's testsrc: colour bars over a grey ramp.
QImage testPattern(QSize size) {
    // The drawn text uses a font, and QFont needs a GUI application to exist, so this can run only
    // after one has been created.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    static const QColor bars[] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                                  QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
    // The bars take the upper two thirds, rounded down, and the ramp gets whatever remains, so
    // together they cover the full height. At 360 rows that is 240 and 120.
    const int top = size.height() * 2 / 3;
    // Each width is the difference of two rounded edges, so neighbouring bars meet without gaps
    // and the last one ends exactly at the right edge. A picture 64 wide has edges at 0, 9, 18,
    // 27, 36, 45, 54 and 64, which makes the last bar 10 wide and the others 9.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRect(size.width() * i / 7, 0, size.width() * (i + 1) / 7 - size.width() * i / 7, top), bars[i]);
    QLinearGradient ramp(0, 0, size.width(), 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(QRect(0, top, size.width(), size.height() - top), ramp);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    // Scales the text with the picture: 45 pixels at a height of 360, and 4 at a height of 36.
    font.setPixelSize(size.height() / 8);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size.width(), top), Qt::AlignCenter, QStringLiteral("00:00:12.346"));
    return image;
}

Json rectJson(const QRectF& r) { return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }

// Exact lower-case words only. The second argument names the option or script command in the error
// text.
bool yesNo(const std::string& word, const std::string& what) {
    if (word == "yes") return true;
    if (word == "no") return false;
    throw CommandError(what + " takes yes or no, not \"" + word + "\"");
}

// The surface in a window, its model a recorder of calls.
class SurfaceScript {
public:
    // Builds the window and the surface, replaces each model action with a recorder, and shows one
    // frame. The fake timer is shared with the Live Text session, so its delays pass only when the
    // script says so.
    SurfaceScript() : m_timer(std::make_shared<test::FakeDelayTimer>()) {
        // The window counts as shown and gets its layout and events, but nothing appears on a
        // screen.
        m_window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&m_window);
        // The margins are also why the view command adds 40 to each dimension: 20 on either side.
        layout->setContentsMargins(20, 20, 20, 20);  // room for a pinch outside the surface
        // Stands in for text recognition. It answers at once, with the same single word for any
        // image, so the results do not depend on a recogniser or on timing.
        auto session = std::make_shared<LiveTextSession>(
            [](const QImage&, std::function<void(LiveTextSession::Analysis)> done) {
                done(LiveTextAnalysis::fromWords({100, 100}, {{"TESTSRC", QRectF(30, 40, 40, 10), 1, 0}}));
            },
            m_timer);
        // The window is the Qt parent and deletes the surface, so the class keeps a plain pointer.
        m_surface = new VideoPlayerSurface(session, &m_window);
        layout->addWidget(m_surface);
        m_other.setAttribute(Qt::WA_DontShowOnScreen);
        m_other.resize(200, 200);
        // Gestures only leave an entry here; the model values do not change in response. A zoom
        // call is reported, but zoomScale stays as it was until the script sets it.
        auto& a = m_surface->actions;
        a.pan = [this](double dx, double dy) { record({{"call", "pan"}, {"dx", dx}, {"dy", dy}}); };
        a.stepFrames = [this](int frames) { record({{"call", "step"}, {"frames", frames}}); };
        a.setZoomScale = [this](double scale) { record({{"call", "zoom"}, {"scale", scale}}); };
        a.togglePlayback = [this] { record({{"call", "toggle"}}); };
        a.zoomToFit = [this] { record({{"call", "zoomToFit"}}); };
        a.zoomToActualSize = [this] { record({{"call", "zoomToActualSize"}}); };
        a.revealImmersiveControls = [this] { record({{"call", "revealControls"}}); };
        // Records the request and answers it before returning, with a small test picture. A key
        // without a time would be recorded as -1.
        a.liveTextFrames = [this](const LiveTextKey& key, std::function<void(std::optional<QImage>)> done) {
            record({{"call", "liveTextFrame"}, {"frameMilliseconds", key.frameMilliseconds.value_or(-1)}});
            done(testPattern(QSize(64, 36)));
        };
        m_surface->playerView()->stageReported = [this](VideoOpenTimeline::Stage stage) {
            m_stages.push_back(VideoOpenTimeline::rawValue(stage));
        };
        m_surface->setSingleClickDelay(std::chrono::milliseconds(0));
        m_state.loadedURL = "/Movies/testsrc.mov";
        // Leaves 640 × 360 for the surface once the margins are taken off, the same size as the
        // first frame.
        m_window.resize(680, 400);
        m_window.show();
        // The layout has to be carried out before the frame and the state are handed over, so that
        // they meet a surface with its final size.
        settle();
        m_surface->playerView()->videoSink()->setVideoFrame(videoFrameFromImage(testPattern(QSize(640, 360))));
        apply();
    }

    // Value commands only edit m_state, which apply() hands to the surface at the end, while
    // gestures are sent at once and so act on the state left by the line before. A line with
    // nothing but white space does nothing.
    void run(const std::string& line) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) return;
        const std::string& c = w[0];
        // Counts the values after the command word, so need(2) expects three words. It runs before
        // the values are read.
        const auto need = [&](std::size_t n) {
            if (w.size() != n + 1) throw CommandError(c + " takes " + std::to_string(n) + " values");
        };
        const auto number = [&](std::size_t i) { return scriptFiniteNumber(w.at(i), c.c_str()); };
        if (c == "view") {
            need(2);
            // "view 640 360" resizes the window to 680 × 400. The surface follows through the
            // layout while settle() runs.
            m_window.resize(int(number(1)) + 40, int(number(2)) + 40);
        } else if (c == "video-size") {
            if (w.size() == 2 && w[1] == "none") {
                m_state.videoSize.reset();
            } else {
                need(2);
                m_state.videoSize = PixelSize{scriptWholeNumber(w[1], "W"), scriptWholeNumber(w[2], "H")};
            }
        } else if (c == "zoom") {
            need(1);
            m_state.zoomScale = number(1);
        } else if (c == "offset") {
            need(2);
            m_state.contentOffset = QPointF(number(1), number(2));
        } else if (c == "can-pan") {
            need(1);
            m_state.canPan = yesNo(w[1], c);
        } else if (c == "fit") {
            need(1);
            m_state.isZoomedToFit = yesNo(w[1], c);
        } else if (c == "immersive") {
            need(1);
            m_state.isImmersive = yesNo(w[1], c);
        } else if (c == "live-text") {
            need(1);
            m_state.isLiveTextEnabled = yesNo(w[1], c);
        } else if (c == "playing") {
            need(1);
            m_state.isPlaying = yesNo(w[1], c);
        } else if (c == "time") {
            need(1);
            m_state.currentTime = number(1);
        } else if (c == "url") {
            need(1);
            m_state.loadedURL = w[1] == "none" ? std::nullopt : std::optional<std::filesystem::path>(w[1]);
        } else if (c == "advance") {
            need(1);
            // Moves the fake timer forward; no real time passes.
            m_timer->advance(std::chrono::milliseconds(scriptWholeNumber(w[1], "MS")));
        } else if (c == "wheel") {
            if (w.size() != 3 && w.size() != 4) throw CommandError("wheel takes DX DY [pixel|angle]");
            const std::string kind = w.size() == 4 ? w[3] : "pixel";
            if (kind != "pixel" && kind != "angle") throw CommandError("wheel takes pixel or angle, not \"" + kind + "\"");
            wheel(number(1), number(2), kind == "pixel");
        } else if (c == "magnify") {
            if (w.size() < 2) throw CommandError("magnify takes M and its flags");
            // A set, so the order and repetition of flags do not matter. The size check above
            // guarantees that there are at least two words to skip.
            std::set<std::string> flags(w.begin() + 2, w.end());
            // Flags are checked before anything is sent, so a misspelt one cannot run as a
            // different gesture.
            for (const auto& flag : flags)
                if (flag != "--other-window" && flag != "--sheet" && flag != "--hidden" && flag != "--outside")
                    throw CommandError("magnify has no flag " + flag);
            magnify(number(1), flags);
        } else if (c == "click") {
            need(0);
            mouse(QEvent::MouseButtonPress, center());
            mouse(QEvent::MouseButtonRelease, center());
            // A single click is held back in case a second one follows. Firing it by hand makes
            // its effect part of this line's report and does not leave it to a timer.
            m_surface->firePendingClick();
        } else if (c == "double-click") {
            need(0);
            // This is the sequence Qt delivers for a double click: the second press arrives as a
            // double-click event, with no ordinary press of its own.
            mouse(QEvent::MouseButtonPress, center());
            mouse(QEvent::MouseButtonRelease, center());
            mouse(QEvent::MouseButtonDblClick, center());
            mouse(QEvent::MouseButtonRelease, center());
            // The second click has to cancel the pending single one. If there is still one to
            // fire, the surface would act on both, so the script stops with an error.
            if (m_surface->firePendingClick()) throw CommandError("a double click left a single click pending");
        } else if (c == "drag") {
            need(2);
            const QPointF start = center();
            const QPointF by(number(1), number(2));
            mouse(QEvent::MouseButtonPress, start);
            // Four equal steps, as a real drag arrives in pieces: "drag 40 0" moves to 10, 20, 30
            // and 40 from the centre. The button is passed as held, or the moves would look like
            // hovering.
            for (int step = 1; step <= 4; ++step) mouse(QEvent::MouseMove, start + by * (step / 4.0), Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, start + by);
            // If the surface took the drag for a click, that click fires now and shows among this
            // line's calls.
            m_surface->firePendingClick();
        } else if (c == "timeline-id") {
            need(1);
            // The label is only compared here and never reaches the timeline. A new label begins a
            // new open, the same label again begins nothing, and "none" finishes the current one
            // as cancelled. Readiness is reset in all three cases.
            if (w[1] == "none") {
                m_timeline.finish("cancelled");
            } else if (w[1] != m_timelineLabel) {
                m_timeline.begin("browser", false);
            }
            m_timelineLabel = w[1];
            m_ready = false;
        } else if (c == "ready") {
            need(0);
            // The flag has to be set before the notification, because the predicate given to
            // configure() reads it when the view asks.
            m_ready = true;
            m_surface->playerView()->readinessChanged();
        } else if (c == "in-window") {
            need(1);
            if (yesNo(w[1], c)) {
                m_window.show();
            } else {
                m_window.hide();
            }
        } else {
            throw CommandError("no script command \"" + c + "\"");
        }
        // Runs after each command, gestures included. Pending layout and event work is finished
        // first, and then the state is handed over, so the report that follows sees both.
        settle();
        apply();
    }

    // Describes the surface as it stands now, plus the calls and stages gathered since the
    // previous report. The first report therefore also holds anything recorded during
    // construction.
    Json report(std::size_t number, const std::string& line) {
        ZoomableVideoPlayerView* view = m_surface->playerView();
        LiveTextOverlayHostView* host = view->liveTextHost();
        const auto key = m_surface->liveTextKey();
        Json out{{"line", number},
                 {"command", line},
                 {"view", {{"width", view->width()}, {"height", view->height()}}},
                 {"picture", rectJson(view->pictureRect())},
                 {"liveTextHost", {{"rect", rectJson(QRectF(host->geometry()))}, {"visible", host->isVisible()}}},
                 {"liveTextKey", key ? Json{{"url", key->url.string()}, {"frameMilliseconds", *key->frameMilliseconds}}
                                     : Json(nullptr)},
                 {"calls", m_calls},
                 {"stages", m_stages}};
        // Emptied here so that each call appears in exactly one report. They are reset to arrays
        // and not to null, which keeps an idle line's output as [].
        m_calls = Json::array();
        m_stages = Json::array();
        return out;
    }

private:
    void record(Json call) { m_calls.push_back(std::move(call)); }
    void settle() {
        // Handling one event can post another, such as a layout request after a resize, so several
        // passes are made.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    }
    void apply() {
        m_surface->setState(m_state);
        // The predicate is read when called and not when configured, so a later change of m_ready
        // is seen without configuring again.
        m_surface->playerView()->configure(&m_timeline, [this] { return m_ready; });
    }
    // Goes through QRectF because QRect::center() works in whole pixels: for 640 × 360 this gives
    // 320, 180 where QRect would give 319, 179.
    QPointF center() const { return QRectF(m_surface->rect()).center(); }

    // Qt separates the button that caused an event from the buttons held after it. A move has no
    // causing button, a release leaves none held, and a press or double click has the left button
    // as both. The position is in surface coordinates although the player view receives the event,
    // so the two need a common origin.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::NoButton) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : type == QEvent::MouseMove       ? held
                                                                           : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, at, m_surface->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_surface->playerView(), &event);
    }

    void wheel(double dx, double dy, bool pixel) {
        const QPointF at = center();
        // Pixel mode fills in both deltas, as a touchpad does, and angle mode leaves the pixel
        // delta null, as a plain mouse wheel does. Amounts are rounded to whole numbers with
        // halves going away from zero: 2.5 becomes 3 and 0.4 becomes 0.
        const QPoint pixels = pixel ? QPoint(int(std::lround(dx)), int(std::lround(dy))) : QPoint();
        const QPoint angle = pixel ? pixels : QPoint(int(std::lround(dx)), int(std::lround(dy)));
        QWheelEvent event(at, m_surface->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_surface->playerView(), &event);
    }

    // Sets up the situation the flags describe, sends one pinch event to the widget that would
    // receive it, and then puts the windows back so that the next line starts from the usual
    // state.
    void magnify(double value, const std::set<std::string>& flags) {
        std::unique_ptr<QDialog> sheet;
        if (flags.count("--sheet")) {
            // A window-modal child dialog, shown before the pinch so that the window is blocked by
            // it when the event arrives.
            sheet = std::make_unique<QDialog>(&m_window);
            sheet->setAttribute(Qt::WA_DontShowOnScreen);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->show();
        }
        if (flags.count("--hidden")) m_surface->hide();
        // --other-window comes before --hidden. A hidden surface cannot receive the event itself,
        // so the window around it does.
        QWidget* target = flags.count("--other-window") ? &m_other
                          : flags.count("--hidden")     ? static_cast<QWidget*>(&m_window)
                                                        : m_surface->playerView();
        // The point 5, 5 is in window coordinates and lies inside the 20 pixel margin, so it is
        // over the window but not over the surface.
        QPointF at = flags.count("--outside") ? QPointF(5, 5) : center();
        QPointF global = flags.count("--outside") ? m_window.mapToGlobal(at) : m_surface->mapToGlobal(at);
        // Comes after the choice above and overrides it, so --outside together with --other-window
        // still sends the pinch to the main window.
        if (flags.count("--outside")) target = &m_window;
        if (flags.count("--other-window")) m_other.show();
        // The global point is mapped back into whichever widget was chosen, so local and global
        // positions agree for any target.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                  target->mapFromGlobal(global), target->mapFromGlobal(global), global, value, QPointF());
        QCoreApplication::sendEvent(target, &event);
        if (flags.count("--hidden")) m_surface->show();
        m_other.hide();
        if (sheet) sheet->hide();
    }

    std::shared_ptr<test::FakeDelayTimer> m_timer;
    QWidget m_window;
    QWidget m_other;
    VideoPlayerSurface* m_surface;
    VideoPlayerSurfaceState m_state;
    VideoOpenTimeline m_timeline;
    // Starting at "none" makes the first real label differ, so it begins an open.
    std::string m_timelineLabel = "none";
    bool m_ready = false;
    Json m_calls = Json::array();
    Json m_stages = Json::array();
};

// Prints one JSON line for each script line that was run and stops at the first one that fails.
// The script is opened before the application is created, so a wrong path fails early.
int surfaceCommand(Arguments& a) {
    const std::string path = a.required("script");
    std::ifstream in(path);
    if (!in) throw CommandError("cannot read the script " + path);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the script object, and so destroyed after it: widgets must not outlive the
    // application.
    const auto app = makeFixedLookApplication();
    SurfaceScript script;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines and comments are skipped, so the number in reports and errors
        // matches the line in the script file.
        ++number;
        // The # has to be the very first character; an indented one is run as a command and
        // refused.
        if (line.empty() || line[0] == '#') continue;
        try {
            script.run(line);
        } catch (const std::exception& error) {
            throw CommandError("line " + std::to_string(number) + ": " + error.what(), 2);
        }
        // Flushed line by line, so the reports of earlier lines are already out when a later one
        // throws.
        std::cout << script.report(number, line).dump() << '\n' << std::flush;
    }
    return 0;
}

// Only the first colon splits the kind from the rest, and for failures the next one splits off the
// reason. "failed:providerError:Quota: full" gives failed, providerError and the message "Quota:
// full", whose own colon is kept.
ViewerRetrievalState retrievalStatus(const std::string& text, const std::filesystem::path& url) {
    const auto colon = text.find(':');
    // Without a colon, find gives npos and substr then returns the whole text, so a bare
    // "retrieving" works.
    const std::string kind = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind == "retrieving") {
        if (colon == std::string::npos) return ViewerRetrievalState::retrieving(url, std::nullopt);
        return ViewerRetrievalState::retrieving(url, rest == "icloud" ? CloudProviderIdentity::iCloudDrive()
                                                                       : CloudProviderIdentity::named(rest));
    }
    if (kind == "failed") {
        using K = FileAvailabilityFailureReason::Kind;
        const auto reasonColon = rest.find(':');
        const std::string reason = rest.substr(0, reasonColon);
        // Handled apart from the table because it is the one reason that carries a text. Without a
        // second colon that text is empty.
        if (reason == "providerError")
            return ViewerRetrievalState::failed(url, FileAvailabilityFailureReason::providerError(
                reasonColon == std::string::npos ? std::string() : rest.substr(reasonColon + 1)));
        static const std::map<std::string, K> reasons{{"offline", K::offline},     {"permissionDenied", K::permissionDenied},
                                                      {"corrupt", K::corrupt},     {"missing", K::missing},
                                                      {"cancelled", K::cancelled}};
        // A bare "failed" arrives here with an empty reason, which is not in the table, and is
        // refused like any unknown one.
        const auto found = reasons.find(reason);
        if (found == reasons.end()) throw CommandError("no failure reason \"" + reason + "\"", 2);
        return ViewerRetrievalState::failed(url, FileAvailabilityFailureReason::of(found->second));
    }
    throw CommandError("--retrieval takes none, retrieving[:PROVIDER] or failed:REASON", 2);
}

// Gives the option values to the surface's own decision function and prints what the chosen
// overlay would show, without building a widget or an application.
int statesCommand(Arguments& a) {
    const std::string retrieval = a.value("retrieval").value_or("none");
    std::optional<ViewerRetrievalState> status;
    std::optional<std::filesystem::path> retrievalURL;
    if (retrieval != "none") {
        // The URL and the status are set together or not at all. The decision below sees only the
        // URL, and the retrieval case then relies on the status being there too.
        retrievalURL = a.required("retrieval-url");
        status = retrievalStatus(retrieval, *retrievalURL);
    }
    std::optional<std::filesystem::path> selected;
    if (const auto s = a.value("selected")) selected = *s;
    const std::optional<std::string> error = a.value("error");
    const bool loading = a.value("loading") ? yesNo(*a.value("loading"), "--loading") : false;
    // All conditions go in at once and a single overlay comes out, so combinations such as an
    // error during a retrieval show which one takes precedence.
    const VideoSurfaceOverlay overlay = decideVideoSurfaceOverlay(retrievalURL, selected, error, loading);
    Json out{{"overlay", rawValue(overlay)}};
    switch (overlay) {
    case VideoSurfaceOverlay::cloudRetrieval: {
        // Nothing selected gives the panel an empty name.
        const std::string name = selected ? selected->filename().string() : std::string();
        const CloudRetrievalPanel panel = cloudRetrievalPanel(*status, name);
        out["identifier"] = panel.identifier;
        out["title"] = panel.title;
        // Empty panel texts are printed as null, so "shows nothing" is plain in the output.
        out["message"] = panel.message.empty() ? Json(nullptr) : Json(panel.message);
        out["symbol"] = panel.symbol.empty() ? Json(nullptr) : Json(panel.symbol);
        out["previewOpacity"] = panel.previewOpacity;
        out["accessibilityText"] = panel.accessibilityText;
        break;
    }
    case VideoSurfaceOverlay::unavailable:
        out["title"] = kVideoUnavailableTitle;
        out["symbol"] = kVideoUnavailableSymbol;
        // Relies on this overlay being chosen only when an error text was given.
        out["message"] = *error;
        out["accessibilityText"] = videoSurfaceAccessibilityText(error, true, 1);
        break;
    case VideoSurfaceOverlay::loading:
        out["identifier"] = InteractionID::Viewer::videoLoading;
        out["title"] = kVideoLoadingTitle;
        break;
    case VideoSurfaceOverlay::none: break;
    }
    printJson(out);
    return 0;
}

int liveTextKeyCommand(Arguments& a) {
    const bool enabled = yesNo(a.required("enabled"), "--enabled");
    const bool playing = yesNo(a.required("playing"), "--playing");
    const std::string timeText = a.required("time");
    double time = 0;
    // The number parser accepts finite values only, so these two words are let through by hand to
    // show how the key function treats a time that is not finite.
    if (timeText == "nan") {
        time = std::nan("");
    } else if (timeText == "inf") {
        time = INFINITY;
    } else {
        time = scriptFiniteNumber(timeText, "--time");
    }
    std::optional<std::filesystem::path> url;
    if (const auto u = a.value("url")) url = *u;
    // Only the presence of --error counts here, whereas video states takes the error's text as a
    // value.
    const auto key = videoLiveTextKey(enabled, a.has("error"), playing, url, time);
    printJson(key ? Json{{"url", key->url.string()}, {"frameMilliseconds", *key->frameMilliseconds}} : Json(nullptr));
    return 0;
}

TOVRIN_DEV_COMMAND("video surface",
                   "Play a script of gestures and values against the video player surface offscreen: --script FILE "
                   "(one JSON line per line: picture, Live Text host, model calls, timeline stages)",
                   {}, surfaceCommand);
TOVRIN_DEV_COMMAND("video states",
                   "Which state shows over the video: --retrieval none|retrieving[:PROVIDER]|failed:REASON "
                   "--retrieval-url U --selected U [--error TEXT] [--loading yes|no]",
                   {}, statesCommand);
TOVRIN_DEV_COMMAND("video live-text-key",
                   "The paused frame's Live Text key, or null: --enabled yes|no --playing yes|no --time S --url U "
                   "[--error]",
                   (std::vector<std::string>{"error"}), liveTextKeyCommand);

// The views, drawn with fixture data.
struct SurfaceFixture {
    // Made with the fixture, so a fixture can exist only once there is an application for widgets.
    std::unique_ptr<VideoPlayerSurface> surface = std::make_unique<VideoPlayerSurface>();
    void show(VideoPlayerSurfaceState state, bool withFrame) {
        // The state goes in before the frame, so the surface already knows its zoom and offset
        // when the picture arrives.
        surface->setState(state);
        if (withFrame)
            surface->playerView()->videoSink()->setVideoFrame(videoFrameFromImage(testPattern(QSize(1280, 720))));
    }
};

// The loaded and the selected file are the same path, the ordinary case of a video that is open.
// Entries change only what differs from it.
VideoPlayerSurfaceState baseState() {
    VideoPlayerSurfaceState state;
    state.loadedURL = "/Movies/testsrc.mov";
    FileItem item = FileItem::placeholder("/Movies/testsrc.mov", "testsrc.mov", false, MediaKind::video, false, std::nullopt);
    state.selectedItem = item;
    state.isVisualSearchAvailable = true;
    return state;
}

std::unique_ptr<QWidget> surfaceView(const std::function<void(VideoPlayerSurfaceState&)>& edit, bool withFrame = true) {
    SurfaceFixture fixture;
    VideoPlayerSurfaceState state = baseState();
    edit(state);
    fixture.show(state, withFrame);
    // The move has to be written out: a member is not moved implicitly on return, and a unique_ptr
    // cannot be copied. The fixture then dies empty and the surface lives on with the caller.
    return std::move(fixture.surface);
}

// These gallery entries are built during static initialisation, before any application exists, so
// each holds a function that makes its widget later and not the widget itself.
const ViewGalleryEntry kSurface("viewer.video.surface",
                                "A 1280 × 720 test picture at zoom 0.4, moved 60 right and 30 down, clipped on black",
                                QSize(640, 360), [](ViewFixture&) {
                                    return surfaceView([](VideoPlayerSurfaceState& s) {
                                        s.videoSize = PixelSize{1280, 720};
                                        // At 0.4 the picture measures 512 × 288. Fitting 1280 ×
                                        // 720 into 640 × 360 would take 0.5, so the fit flag is
                                        // cleared to match.
                                        s.zoomScale = 0.4;
                                        s.contentOffset = QPointF(60, 30);
                                        s.isZoomedToFit = false;
                                    });
                                });
// The one surface entry made without a frame, since a video that is still opening has no picture
// yet.
const ViewGalleryEntry kLoading("viewer.video.loading", "The loading indicator over a video still opening",
                                QSize(640, 360), [](ViewFixture&) {
                                    return surfaceView(
                                        [](VideoPlayerSurfaceState& s) { s.isShowingLoadingIndicator = true; }, false);
                                });
// The test frame is still supplied, so the message is drawn with a picture present underneath.
const ViewGalleryEntry kUnavailable(
    "viewer.video.unavailable", "\"Video Unavailable\" with the failure's message and code", QSize(640, 360),
    [](ViewFixture&) {
        return surfaceView([](VideoPlayerSurfaceState& s) {
            s.errorMessage = "This video could not be played.\n\nCode: TVR-MED-0001";
        });
    });
const ViewGalleryEntry kCloudRetrieving("viewer.video.cloud-retrieving",
                                        "A video being fetched from Dropbox, its preview faint behind the panel",
                                        QSize(640, 360), [](ViewFixture&) {
                                            return surfaceView([](VideoPlayerSurfaceState& s) {
                                                s.retrieval = ViewerRetrievalState::retrieving(
                                                    "/Movies/testsrc.mov", CloudProviderIdentity::named("Dropbox"));
                                                s.cloudPreview = testPattern(QSize(320, 180));
                                            });
                                        });
const ViewGalleryEntry kCloudFailed("viewer.video.cloud-failed",
                                    "A fetch that failed offline, with Try Again and Show in File Manager",
                                    QSize(640, 400), [](ViewFixture&) {
                                        return surfaceView([](VideoPlayerSurfaceState& s) {
                                            // The path is spelled with "/./" while the selected
                                            // item's is not, so this entry relies on both
                                            // spellings being taken for the same file.
                                            s.retrieval = ViewerRetrievalState::failed(
                                                "/Movies/./testsrc.mov",
                                                FileAvailabilityFailureReason::of(
                                                    FileAvailabilityFailureReason::Kind::offline));
                                            s.cloudPreview = testPattern(QSize(320, 180));
                                        });
                                    });
const ViewGalleryEntry kContextMenu(
    "viewer.video.context-menu", "The surface's context menu: the Moment rows, then Find Visually Similar",
    QSize(260, 90), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        // The surface is made through the fixture and not as a local, because only the menu is
        // returned while the surface that built it is still needed.
        auto& surface = fixture.make<VideoPlayerSurface>();
        surface.actions.tagRangeRows = [] {
            return std::vector<VideoSurfaceMenuRow>{{"Tag at Playhead (00:12)", true, {}},
                                                    {"Clear Moment Start", false, {}}};
        };
        // Does nothing when called, but gives the surface a handler to offer. The base state
        // already marks visual search as available.
        surface.actions.findVisuallySimilar = [](const std::filesystem::path&, MediaKind) {};
        surface.setState(baseState());
        return surface.makeContextMenu();
    });

}  // namespace
}  // namespace tovrin::dev
