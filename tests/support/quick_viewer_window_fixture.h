/*
 * Builds quick viewer windows driven by the router: submitted paths go to it as URLs, it calls the
 * registered presenter, and that raises the window of the given id or makes one from freshly built
 * options. The windows borrow the router and write into the fixture's recording vectors, so the
 * fixture has to outlive them. The free functions after the class write the picture, sound, video
 * and transcript files that such windows can open.
 */
#pragma once
// Quick viewer windows over a real router and history, without an
// application state: each window's viewers are real models (the video one
// without a player unless asked), its reveals and external links recorded,
// and the router's presenter opening windows through a small registry.
// Fixture media are made at run time (a PNG, ffmpeg's lavfi sources).
//
//   test::QuickViewerWindowFixture qv(folder);
//   qv.submit({folder / "a.png"});                 // presents: a window opens
//   QuickViewerWindow* window = qv.newest();
//
// Main thread only.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_window.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

class QuickViewerWindowFixture {
public:
    explicit QuickViewerWindowFixture(std::filesystem::path folder, bool withVideoPlayer = false)
        : m_folder(std::move(folder)), m_withVideoPlayer(withVideoPlayer),
          m_defaults(std::make_shared<QSettings>(QString::fromStdString((m_folder / "defaults.ini").string()),
                                                 QSettings::IniFormat)) {
        // The callback holds this, so the fixture must stay at one address while the router can
        // call it. The random id belongs to the presenter's registration; the id that reaches
        // present() is the key of a window.
        router.registerPresenter(QUuid::createUuid(), [this](const QUuid& id) { present(id); });
    }
    // Windows go before the members do, since their options point at router and call back into
    // this fixture. A window destroyed earlier has left a null QPointer, and deleting null does
    // nothing.
    ~QuickViewerWindowFixture() {
        for (auto& [id, window] : windows) delete window.data();
    }

    ExternalOpenRouter router;
    std::shared_ptr<QuickViewerHistory> history = std::make_shared<QuickViewerHistory>();
    std::vector<QUrl> revealed;
    std::vector<QUrl> openedExternally;
    std::map<QUuid, QPointer<QuickViewerWindow>> windows;
    std::vector<QUuid> presentations;  // every presenter call, in order
    // The options take parts, isUITesting, appState and fileAccess as they are when options()
    // runs. Set them before the submit that opens a window; a later change reaches only windows
    // made afterwards.
    QuickViewerDocumentParts parts;
    bool isUITesting = false;
    // The application, for the tag menus, the lane and cached previews; none by default.
    AppStateAreas* appState = nullptr;
    // Every file on this computer unless given.
    std::shared_ptr<QuickViewerFileAccess> fileAccess;

    QuickViewerWindow::Options options() {
        QuickViewerWindow::Options o;
        o.router = &router;
        o.history = history;
        o.makeViewers = [this] { return makeViewers(); };
        o.appState = appState;
        // Captures fileAccess by value, so a window keeps the access it was made with even if the
        // member is replaced. With none given, each call makes its own AlwaysLocal.
        o.makeServices = [access = fileAccess](std::shared_ptr<QuickViewerViewers> viewers) {
            QuickViewerServices services;
            services.fileAccess = access ? access : std::make_shared<AlwaysLocal>();
            services.transcripts = std::make_shared<SidecarTranscriptReader>();
            services.documents = std::make_shared<TextDocumentLoader>();
            services.viewers = std::move(viewers);
            return services;
        };
        o.documentParts = parts;
        o.reveal = [this](const QUrl& url) { revealed.push_back(url); };
        o.openExternally = [this](const QUrl& url) { openedExternally.push_back(url); };
        o.isUITesting = isUITesting;
        return o;
    }

    // Each call makes new viewers, so two windows share none; what they have in common here is
    // m_defaults under the rotation stores. Within one set, the image and video viewers share one
    // presentation memory.
    std::shared_ptr<QuickViewerOwnedViewers> makeViewers() {
        auto memory = std::make_shared<VisualViewerPresentationMemory>();
        auto image = std::make_shared<ImageViewerState>(
            memory, std::make_shared<ImageRotationStore>(m_defaults, "quickViewerTest.manual"),
            std::make_shared<ImageRotationStore>(m_defaults, "quickViewerTest.upright"));
        VideoViewerState::Services services;
        if (m_withVideoPlayer) services.player = std::make_unique<QtMultimediaVideoPlayer>();
        auto video = std::make_shared<VideoViewerState>(memory, std::make_shared<VideoPlaybackProgressStore>(),
                                                        VideoViewerState::MediaStackSetup{}, std::move(services));
        return std::make_shared<QuickViewerOwnedViewers>(image, video, std::make_shared<AudioViewerState>(),
                                                         std::make_shared<DocumentFindSession>());
    }

    // What the router's presenter does in the application: one window per
    // id, raised when it is open.
    void present(const QUuid& id) {
        // Noted before the lookup, so raising an open window counts too: presenting one id twice
        // leaves two entries here and one window.
        presentations.push_back(id);
        // An entry with a null pointer is an id whose window was destroyed; it gets a new window
        // under the same id.
        if (auto found = windows.find(id); found != windows.end() && found->second) {
            found->second->raise();
            return;
        }
        auto* window = new QuickViewerWindow(options(), id);
        // Stored before show() and claimNow(), so a present() for this id from inside either one
        // raises this window instead of making a second.
        windows[id] = window;
        window->show();
        window->claimNow();
    }

    void submit(const std::vector<std::filesystem::path>& paths,
                ExternalOpenSource source = ExternalOpenSource::openPanel) {
        std::vector<QUrl> urls;
        for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        router.submit(urls, source);
    }

    // Counts the windows that still exist, hidden ones included; a closed window drops out only
    // once it is destroyed.
    int openWindowCount() const {
        int count = 0;
        for (const auto& [id, window] : windows)
            if (window) ++count;
        return count;
    }
    // Null both for an id never presented and for one whose window has been destroyed.
    QuickViewerWindow* windowFor(const QUuid& id) const {
        const auto found = windows.find(id);
        return found == windows.end() ? nullptr : found->second.data();
    }

private:
    class AlwaysLocal final : public QuickViewerFileAccess {
    public:
        FileAvailabilityState currentAvailability(const std::filesystem::path&) override {
            return FileAvailabilityState::local();
        }
        void invalidateObservation(const std::filesystem::path&) override {}
        // The completion is never called and the returned cancel is empty, so a test about
        // fetching has to set its own fileAccess.
        QuickViewerCancel prepareAccess(const std::filesystem::path&,
                                        std::function<void(const FileAccessOutcome&)>) override {
            return {};
        }
    };

    // Must stay declared before m_defaults, whose initializer builds the settings path from this
    // member after the constructor's parameter has been moved from.
    std::filesystem::path m_folder;
    bool m_withVideoPlayer;
    std::shared_ptr<QSettings> m_defaults;
};

// A picture of two colours split down the middle (left red, right blue).
inline std::filesystem::path writeSplitPNG(const std::filesystem::path& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The two rectangles cover every pixel, which matters because a new QImage starts
    // uninitialized. The right one takes the rest of an odd width: 5 gives 2 red columns and 3
    // blue.
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(200, 40, 40));
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), QColor(40, 60, 200));
    painter.end();
    image.save(QString::fromStdString(path.string()), "PNG");
    return path;
}

// An ffmpeg lavfi fixture; none when ffmpeg fails.
inline std::optional<std::filesystem::path> writeLavfi(const std::filesystem::path& path, const std::string& input) {
    // The shell splits input into separate ffmpeg arguments, while the quotes keep a path with
    // spaces whole. -y overwrites an existing file where ffmpeg would otherwise ask, and -nostdin
    // keeps it from reading the test's input.
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + input + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return path;
}
inline std::optional<std::filesystem::path> writeSineM4A(const std::filesystem::path& path, int seconds = 4) {
    // No output format is named, so ffmpeg picks the container from the path's extension.
    return writeLavfi(path, "-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -c:a aac");
}
inline std::optional<std::filesystem::path> writeH264Clip(const std::filesystem::path& path, int seconds = 3) {
    // The default 3 seconds at 25 frames a second make 75 frames, with no sound track. yuv420p is
    // forced because testsrc produces RGB, and many H.264 decoders do not take the fuller chroma
    // format x264 would otherwise choose.
    return writeLavfi(path, "-f lavfi -i testsrc=size=320x180:rate=25:duration=" + std::to_string(seconds) +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

// A transcript of timed rows beside the media file.
inline bool writeTranscript(const std::filesystem::path& media, const std::vector<std::pair<double, std::string>>& rows,
                            double duration, std::optional<TranscriptCompletion> completion = std::nullopt) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = media.native();
    d.languageCode = "en-US";
    // A fixed time and not the clock, so the same arguments give the same document on every run.
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = duration;
    std::int64_t index = 0;
    for (const auto& [start, text] : rows) {
        d.segments.push_back({index++, start, 0.5, std::nullopt, text});
        // Rows keep the order given and are numbered from 0: {0, "hello"} and {1.5, "world"}
        // become segments 0 and 1 with the full text "hello world".
        d.fullText += (d.fullText.empty() ? "" : " ") + text;
    }
    d.completion = std::move(completion);
    const auto written = TranscriptSidecar::write(d, media);
    if (!written.ok()) std::fprintf(stderr, "transcript fixture: %s\n", written.failure().description().c_str());
    return written.ok();
}

}  // namespace tovrin::test
