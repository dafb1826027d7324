// The `ui shot` views of the viewers' Moment strip and transcript panel:
// "viewer.tag-ranges", "viewer.tag-ranges.menu", "viewer.range-editor" and
// "viewer.transcript-panel". Until the viewers place them, a test viewer
// page hosts the strip and the panel: a QMediaPlayer on a clip made with
// ffmpeg's lavfi source in the fixture's folder, its picture, a position
// slider, and the controls following the player.
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tags_ui/tag_range_lane.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdlib>

using namespace tovrin;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace viewer_chrome_shots {

// Has to agree with the duration=12 spelled out in lavfiClip's command. The slider's range comes
// from it, and the strip's length does too wherever no player reports one.
constexpr double kClipSeconds = 12;

// Gives the path only when ffmpeg exits with 0. With ffmpeg absent or the encoding failed the
// result is empty, and viewerPage still builds the page, without a video. The quotes in the
// command keep the space in the file name from splitting the path into two arguments.
std::optional<std::filesystem::path> lavfiClip(const std::filesystem::path& folder) {
    const std::filesystem::path clip = folder / "Harbour walk.mp4";
    // testsrc produces RGB, which libx264 would keep in a 4:4:4 format that many decoders refuse,
    // hence the explicit yuv420p. -nostdin keeps ffmpeg from reading the terminal, and -y lets it
    // overwrite without asking. At 25 frames a second for 12 s the clip has 300 frames, 40 ms
    // apart.
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=640x360:rate=25:duration=12 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + clip.string() + "'";
    // Blocks until ffmpeg has exited, so the file is complete before a player opens it.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return clip;
}

// Handles events in short slices, because the player reports its progress through them and a plain
// sleep would hold them back. The condition is tested first, so one that already holds returns at
// once. Running out of time is not reported: the caller carries on either way.
void runEventsUntil(const std::function<bool()>& done, int ms = test::eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) awaitEvents(5);
}

// The views pick Moments by position, [1] for Crane and Harbour and [3] for Tide, so keep the
// order when adding one. Each call builds a new list, and ids taken from one copy have to match
// the bands made from another. At 5.2 s the second, third and fourth Moments all run at once,
// which is what takes three lanes; the last starts and ends at 8 s and so has no length.
std::vector<ViewerTagRange> overlappingMoments() {
    const std::string a = "0C2F5D3E-8B1A-4C7D-9E6F-1A2B3C4D5E6F", b = "7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D";
    return {{MomentInterval(0.5, 4), {"Harbour"}, {a}},
            {MomentInterval(2.5, 7), {"Crane", "Harbour"}, {b, a}},
            {MomentInterval(4, 6), {"Gulls"}, {b}},
            {MomentInterval(5, 9.5), {"Tide"}, {a}},
            {MomentInterval(8, 8), {"Crane"}, {b}}};
}

// Each entry holds its index, start, length and text, with a start and a length rather than a
// start and an end. They follow without gaps: 3.5 + 2.5 = 6, where the next begins, and the last
// ends at 9 + 3 = 12, the clip's end.
std::vector<TranscriptSegment> harbourSegments() {
    return {{0, 0, 1.5, std::nullopt, "Welcome back to the harbour walk."},
            {1, 1.5, 2, std::nullopt, "The tide is out this morning."},
            {2, 3.5, 2.5, std::nullopt, "We start by the old crane."},
            {3, 6, 3, std::nullopt, "Listen to the gulls over the water."},
            {4, 9, 3, std::nullopt, "Then along the quay to the lighthouse."}};
}

// The page a viewer will be: the picture, a slider following the player,
// the Moment strip under it and, when asked, the transcript beside it.
struct TestViewerPage {
    // Works in a fixed order: widgets first, then the connections, then the media. The handlers
    // use the slider, strip, label and panel, so these must exist before setSource can make the
    // player emit anything. The widgets are children of the window and are deleted with it.
    TestViewerPage(AppStateAreas& state, const std::optional<std::filesystem::path>& clip, bool withTranscript)
        : window(std::make_unique<QWidget>()) {
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        // Made without a parent; row takes it over in addLayout below.
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        picture = new GalleryVideoPlayerView(window.get());
        picture->setMinimumSize(480, 270);
        picture->setPlayer(&player);
        column->addWidget(picture, 1);
        slider = new QSlider(Qt::Horizontal, window.get());
        // Counts in milliseconds, the player's own unit, so positions pass between the two without
        // conversion: 12 s gives 0 to 12000.
        slider->setRange(0, int(kClipSeconds * 1000));
        column->addWidget(slider);
        strip = new ViewerTagRangeControl(state.tags(), state.services().userTags(), window.get());
        column->addWidget(strip);
        time = new QLabel(window.get());
        column->addWidget(time);
        row->addLayout(column, 1);
        if (withTranscript) {
            panel = new ViewerTranscriptPanel(state, interaction, window.get());
            panel->setFixedWidth(300);
            row->addWidget(panel);
        }

        // Shared by the strip and the panel, which speak in seconds: 2.5 becomes 2500 ms. It moves
        // only the player; the controls catch up when positionChanged reaches follow().
        const auto seek = [this](double s) { player.setPosition(qint64(s * 1000)); };
        strip->setOnSeek(seek);
        // sliderMoved comes from the user's dragging and not from setValue. With valueChanged
        // instead, each update by follow() would seek the player again.
        QObject::connect(slider, &QSlider::sliderMoved, window.get(), [this](int ms) { player.setPosition(ms); });
        // The window is the context object, so the connection ends with it. The page's player can
        // outlive the window once a view has handed the window out, and must not call into deleted
        // controls.
        QObject::connect(&player, &QMediaPlayer::positionChanged, window.get(), [this](qint64 ms) { follow(ms); });
        // The length is known only once the player has read the file, so it arrives here rather
        // than in the constructor.
        QObject::connect(&player, &QMediaPlayer::durationChanged, window.get(), [this](qint64 ms) {
            strip->setDuration(ms / 1000.0);
            if (panel) panel->setDuration(ms / 1000.0);
        });
        if (panel) {
            panel->setOnSeek(seek);
            panel->setMediaURL(clip);
        }
        strip->setMediaURL(clip);
        // Comes last, when everything that listens to the player is connected. Without a clip the
        // player is left with no source and reports no length, which viewerPage makes up for.
        if (clip) player.setSource(QUrl::fromLocalFile(QString::fromStdString(clip->string())));
    }

    // The one place that moves the controls, called for the player's reports and by settle(). For
    // 5200 ms the slider gets 5200 while the strip, panel and label get 5.2 s.
    void follow(qint64 ms) {
        const double seconds = ms / 1000.0;
        slider->setValue(int(ms));
        strip->setCurrentTime(seconds);
        if (panel) panel->setCurrentTime(seconds);
        time->setText(QString::fromStdString(preciseTimeCode(seconds)));
    }

    // Loaded and paused at the time, the picture drawn.
    void settle(double seconds) {
        // The seek below waits until loading has ended, whether the file opened or failed.
        runEventsUntil([&] { return player.mediaStatus() != QMediaPlayer::LoadingMedia; });
        player.setPosition(qint64(seconds * 1000));
        // A seek may land on a neighbouring frame, so an exact match could never come. Frames are
        // 40 ms apart, and a difference under 50 ms lets one frame pass: for 5.2 s, 5151 to 5249
        // ms will do.
        runEventsUntil([&] { return std::abs(player.position() - qint64(seconds * 1000)) < 50; });
        // Sets the controls to the time asked for, not the one the player reports, so the shot
        // shows the same time on each run even if the player is some milliseconds off or the wait
        // ran out.
        follow(qint64(seconds * 1000));
        // The reported position can change before the frame reaches the picture, so the events run
        // a little longer.
        awaitEvents(200);
    }

    // Held here until a view moves it out, after which this pointer is null. The plain pointers
    // below own nothing and stay valid as long as the window lives, whoever holds it.
    std::unique_ptr<QWidget> window;
    QMediaPlayer player;
    TranscriptPanelInteraction interaction;
    GalleryVideoPlayerView* picture = nullptr;
    QSlider* slider = nullptr;
    ViewerTagRangeControl* strip = nullptr;
    QLabel* time = nullptr;
    // Stays null on a page built without a transcript, so code shared by both kinds of page has to
    // test it.
    ViewerTranscriptPanel* panel = nullptr;
};

// The temporary state and the page are both made through the fixture, the state first because the
// page's strip and panel are built on it. The views return only the window, while the player and
// the state have to remain for it.
TestViewerPage& viewerPage(ViewFixture& fixture, bool withTranscript) {
    // Must precede the page, whose QMediaPlayer is a member: Qt Multimedia settles on its backend
    // when it is first used.
    preferFfmpegMediaBackend();
    auto& temporary = fixture.make<test::TemporaryAppState>();
    const std::optional<std::filesystem::path> clip = lavfiClip(temporary.folder.path());
    AppStateAreas& state = *temporary.state;
    auto& page = fixture.make<TestViewerPage>(state, clip, withTranscript);
    page.strip->setExplicitRanges(overlappingMoments());
    // The first key of a Moment marked at 10.5 s: its start waits on the strip.
    if (clip) state.tags().markTagRangeBoundary(*clip, std::nullopt, 10.5);
    // With a clip the length comes through durationChanged. Without one nothing else would set it,
    // and the bands could not be placed along the lane.
    if (!clip) page.strip->setDuration(kClipSeconds);
    return page;
}

// The pointer over the Moment tagged Crane and Harbour: its band lit and its label above the lane.
void hoverSecondMoment(TestViewerPage& page) {
    // Lets the strip lay out its bands before one is entered; the wait after the call gives the
    // label time to appear. The lane is told directly, so the real pointer's place has no effect.
    awaitEvents(50);
    page.strip->lane()->bandEntered(overlappingMoments()[1].id());
    awaitEvents(50);
}

const ViewGalleryEntry kTagRanges("viewer.tag-ranges",
                                  "A test viewer page: overlapping Moments on three lanes, one hovered with its label, "
                                  "and a pending start",
                                  QSize(560, 420), [](ViewFixture& fixture) {
                                      TestViewerPage& page = viewerPage(fixture, false);
                                      // A time inside three Moments at once: 2.5 to 7, 4 to 6 and
                                      // 5 to 9.5.
                                      page.settle(5.2);
                                      hoverSecondMoment(page);
                                      return std::move(page.window);
                                  });

// The strip alone in a window narrower than 160 points, room above it for the label.
const ViewGalleryEntry kTagRangesNarrow("viewer.tag-ranges.narrow",
                                        "The Moment strip on a 150-point lane: the hovered band's label held at x = 80",
                                        QSize(150, 90), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                            auto& temporary = fixture.make<test::TemporaryAppState>();
                                            auto host = std::make_unique<QWidget>();
                                            auto* column = new QVBoxLayout(host.get());
                                            column->setContentsMargins(0, 36, 0, 0);
                                            auto* strip = new ViewerTagRangeControl(temporary.state->tags(), temporary.state->services().userTags(), host.get());
                                            // Only a path: no clip is written for this view and no
                                            // player opens it. The pending start below has to
                                            // carry the same path as the strip.
                                            const std::filesystem::path clip = temporary.folder.path() / "Harbour walk.mp4";
                                            strip->setMediaURL(clip);
                                            strip->setExplicitRanges(overlappingMoments());
                                            strip->setDuration(kClipSeconds);
                                            temporary.state->tags().setPendingTagRangeStart(
                                                PendingTagRangeStart{clip, 10.5});
                                            column->addWidget(strip);
                                            column->addStretch(1);
                                            // Tide runs from 5 to 9.5 s, so its middle, 7.25 s of
                                            // 12, falls near x = 91 on a 150-point lane. A label
                                            // centred on the band would sit there, which makes the
                                            // held position visible.
                                            strip->lane()->bandEntered(overlappingMoments()[3].id());
                                            return host;
                                        });

const ViewGalleryEntry kTagRangesMenu("viewer.tag-ranges.menu", "The menu of a Moment with two tags in the viewer",
                                      QSize(250, 240), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                          // Made through the fixture because the menu's content is
                                          // built on these actions and the menu outlives this
                                          // function.
                                          auto& actions = fixture.make<RecordingViewerTagRangeActions>();
                                          const ViewerTagRange range = overlappingMoments()[1];
                                          ViewerTagRangeInputs inputs{std::filesystem::path("/Movies/Harbour walk.mp4"),
                                                                      5.2, kClipSeconds, std::nullopt};
                                          // The menu gets no parent, so the unique_ptr is its only
                                          // owner.
                                          std::unique_ptr<QWidget> menu(makeTaggedMomentMenu(
                                              viewerTagRangeMenuContent(range, inputs, actions, {}, {}), nullptr));
                                          // A QMenu is a popup window by default; as a plain
                                          // widget it can be drawn in place like the other views.
                                          menu->setWindowFlags(Qt::Widget);
                                          return menu;
                                      });

const ViewGalleryEntry kRangeEditor("viewer.range-editor",
                                    "The range editor of a Moment tagged once after a Save whose start lies past its end",
                                    QSize(320, 250), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                        auto host = std::make_unique<QWidget>();
                                        auto* editor = new MomentRangeEditorPopover(host.get());
                                        editor->setWindowFlags(Qt::Widget);
                                        // The request supplies the title built from its tags,
                                        // along with the length and range; the editor is not given
                                        // the request itself.
                                        MomentEditRequest request{"/Movies/Harbour walk.mp4", {"ID"}, {"Harbour"},
                                                                  MomentInterval(2.5, 7.25), kClipSeconds};
                                        editor->setRequest(request.title(), request.duration, request.range);
                                        // 9 s is within the 12 s clip but after the Moment's end
                                        // at 7.25 s, so the order of the two times is the only
                                        // thing wrong with this Save.
                                        editor->setStartText(QStringLiteral("00:09"));
                                        editor->save();
                                        auto* layout = new QVBoxLayout(host.get());
                                        layout->setContentsMargins(10, 10, 10, 10);
                                        layout->addWidget(editor);
                                        // Qt hides a widget when its window flags change, so the
                                        // editor is shown explicitly.
                                        editor->show();
                                        return host;
                                    });

const ViewGalleryEntry kRangeEditorRefused("viewer.range-editor.refused",
                                           "The range editor after its owner refused a Save: the file changed",
                                           QSize(320, 250), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                               auto host = std::make_unique<QWidget>();
                                               auto* editor = new MomentRangeEditorPopover(host.get());
                                               editor->setWindowFlags(Qt::Widget);
                                               editor->setRequest("Edit \u201cHarbour\u201d Moment", kClipSeconds,
                                                                  MomentInterval(2.5, 7.25));
                                               // Moves the end from 7.25 to 8.5 s, still after the
                                               // start at 2.5 s and within the 12 s clip. The range
                                               // itself has to be valid here, or the Save would not
                                               // get as far as onSave.
                                               editor->setEndText(QStringLiteral("00:08.5"));
                                               // Plays the owner, refusing at once. It has to be in
                                               // place before save() is called.
                                               editor->onSave = [](const MomentInterval&,
                                                                   MomentRangeEditorPopover::Answer answer) {
                                                   answer(false);
                                               };
                                               editor->save();
                                               // The message follows the refusal, as it would from
                                               // an owner, and uses the controller's own constant
                                               // so that the shot keeps up with the app's wording.
                                               editor->setErrorMessage(
                                                   std::string(UserTagController::kStaleChangeMessage));
                                               auto* layout = new QVBoxLayout(host.get());
                                               layout->setContentsMargins(10, 10, 10, 10);
                                               layout->addWidget(editor);
                                               editor->show();
                                               return host;
                                           });

const ViewGalleryEntry kTranscriptPanel("viewer.transcript-panel",
                                        "A test viewer page with its transcript panel beside the video",
                                        QSize(900, 440), [](ViewFixture& fixture) {
                                            TestViewerPage& page = viewerPage(fixture, true);
                                            // The segments go straight into the sidebar, before
                                            // settle() sends the time. At 4.0 s the third line,
                                            // which runs from 3.5 to 6 s, is the one being spoken.
                                            page.panel->sidebar()->setSegments(harbourSegments());
                                            page.settle(4.0);
                                            return std::move(page.window);
                                        });

}  // namespace viewer_chrome_shots
