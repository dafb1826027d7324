// The video transport from outside: the real card laid out offscreen at a
// width (which controls row fits, where the time sits, which lanes show,
// where each match dot lies, every control's help text), the hover
// preview's request and bubble for one pointer position, and the card's
// views for ui shot.
//
//   tovrin-dev video transport --width 720 --duration 750 --time 65 --marks marks.json
//   tovrin-dev video hover --track-width 960 --top 300 --duration 600 --x 96 --seconds 30
//
// Marks: [{"seconds": 12, "text": "…"}]; spans: [{"start": 3, "end": 9, "text": "…"}];
// a previous request: the "request" object that hover prints.
#include "command_registry.h"
#include "fixed_look_application.h"
#include "script_numbers.h"

#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/videoviewer/video_transport_decisions.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "Tovrin/videoviewer/videoviewer_ui/timeline_hover_bubble.h"
#include "Tovrin/videoviewer/videoviewer_ui/transcript_match_lane.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin::dev {
namespace {

// Thumbnails that never come: the layout needs none.
class NoPreviews final : public TimelinePreviewSource {
public:
    // Reports that nothing is cached, so a hover has no frame to show at once.
    std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest&) override { return std::nullopt; }
    // Done is never called, so code using this source must not wait for an answer.
    void thumbnail(const TimelineThumbnailRequest&, Done) override {}
    void updateContext(const std::optional<std::filesystem::path>&, bool, double, double) override {}
};

// For required options only: a missing one or a value that is not a finite number ends the command
// with an error. Optional numbers are read where they are used.
double number(Arguments& a, const std::string& name) {
    return scriptFiniteNumber(a.required(name), ("--" + name).c_str());
}

std::vector<TranscriptMatchMark> readMarks(const std::string& path) {
    const Json json = readJsonFile(path);
    if (!json.is_array()) throw CommandError(path + ": the marks are a JSON array");
    std::vector<TranscriptMatchMark> marks;
    for (const auto& item : json) {
        // The tests run from left to right and stop at the first that applies, so the key is
        // looked up only in an object and its type checked only when it exists.
        if (!item.is_object() || !item.contains("seconds") || !item["seconds"].is_number())
            throw CommandError(path + ": each mark has a number \"seconds\"");
        // The text is optional and becomes an empty string. Marks keep the order of the file,
        // which transportCommand needs to match them with their dots.
        marks.push_back({item["seconds"].get<double>(), item.value("text", std::string())});
    }
    return marks;
}

std::vector<ClipSelectionSpan> readSpans(const std::string& path) {
    const Json json = readJsonFile(path);
    if (!json.is_array()) throw CommandError(path + ": the spans are a JSON array");
    std::vector<ClipSelectionSpan> spans;
    for (const auto& item : json) {
        // Both ends are required and must be numbers. One bad span rejects the whole file, so a
        // layout is never drawn from part of the list.
        if (!item.is_object() || !item.contains("start") || !item.contains("end") || !item["start"].is_number() ||
            !item["end"].is_number())
            throw CommandError(path + ": each span has numbers \"start\" and \"end\"");
        spans.push_back({ClipRange{item["start"].get<double>(), item["end"].get<double>()},
                         item.value("text", std::string())});
    }
    return spans;
}

// The keys are the ones requestFromJson reads, so a printed request can be handed back as the
// previous one. A key renamed here must be renamed there too.
Json requestJson(const TimelineThumbnailRequest& r) {
    return {{"url", r.url.string()},         {"duration", r.duration},       {"trackWidth", r.trackWidth},
            {"bucketCount", r.bucketCount}, {"bucketIndex", r.bucketIndex}, {"bucketTime", r.bucketTime}};
}

TimelineThumbnailRequest requestFromJson(const Json& json, const std::string& path) {
    TimelineThumbnailRequest r;
    // at() throws for a missing key and get() for a wrong type. Both are turned into one message
    // that names the file and the fields needed.
    try {
        r.url = json.at("url").get<std::string>();
        r.duration = json.at("duration").get<double>();
        r.trackWidth = json.at("trackWidth").get<double>();
        r.bucketCount = json.at("bucketCount").get<std::int64_t>();
        r.bucketIndex = json.at("bucketIndex").get<std::int64_t>();
        // The only field that may be missing. It then becomes 0, and the error text leaves it out
        // for that reason.
        r.bucketTime = json.value("bucketTime", 0.0);
    } catch (const std::exception&) {
        throw CommandError(path + ": a request has url, duration, trackWidth, bucketCount and bucketIndex");
    }
    return r;
}

void settle() {
    // Handling one event can queue others, as when a resize asks for a new layout, so a single
    // pass may stop halfway. The number of passes is fixed, so the command cannot hang on a widget
    // that keeps posting events.
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

int transportCommand(Arguments& a) {
    const double width = number(a, "width");
    // The width may have a fraction and is cut to an int later, so 720.9 is laid out as 720. The
    // lower bound of 1 keeps that cut from giving zero.
    if (width < 1 || width > 100000) throw CommandError("--width is between 1 and 100000");
    const double duration = number(a, "duration");
    // Zero is accepted, so the card can also be laid out for a video without a length.
    if (duration < 0) throw CommandError("--duration is at least 0");
    const double time = a.value("time") ? scriptFiniteNumber(*a.value("time"), "--time") : 0;
    std::vector<TranscriptMatchMark> marks;
    std::vector<ClipSelectionSpan> spans;
    if (const auto path = a.value("marks")) marks = readMarks(*path);
    if (const auto path = a.value("spans")) spans = readSpans(*path);

    // An empty variable is treated like a missing one. The choice has to be made before the
    // application is constructed, because Qt loads its platform plugin then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto app = makeFixedLookApplication();
    // The state refers to the previews and the card to the state, so they are declared in that
    // order and destroyed in reverse.
    NoPreviews previews;
    VideoViewerViewState state(previews);
    // Marks and spans are in the state before the card is built from it, so the card's first
    // layout can already take the lanes into account.
    state.setTranscriptMatchMarks(marks);
    state.setSelectionSpans(spans);
    VideoTransportCard card(state);
    VideoTransportValues values;
    values.loadedURL = "/Movies/clip.mov";
    values.duration = duration;
    values.currentTime = time;
    card.setValues(values);
    // The first height is only a starting value. Which row fits depends on the width, and the row
    // and lanes can change the height, so the card is shown, settled and then measured again.
    card.resize(int(width), card.sizeHint().height());
    card.show();
    settle();
    // heightForWidth() returns a negative number for a widget whose height does not depend on its
    // width, and the size hint is used then.
    card.resize(int(width), card.heightForWidth(int(width)) > 0 ? card.heightForWidth(int(width)) : card.sizeHint().height());
    settle();

    // Rows are numbered from 1 while kTransportRows starts at 0, hence the subtraction below: row
    // 1 reads entry 0.
    const int row = card.currentRow();
    const auto& shown = card.row(row);
    // Several widgets may carry the time readout's name, so the visible ones are counted. The
    // number shows whether the time appears once, twice or not at all at this width.
    int readoutsShown = 0;
    for (QWidget* w : card.findChildren<QWidget*>())
        if (w->objectName() == QLatin1String(InteractionID::Viewer::timeReadout) && w->isVisibleTo(&card)) ++readoutsShown;
    Json dots = Json::array();
    const auto centres = card.matchLane()->dotCentres();
    // Each dot is matched with its mark by index, so dotCentres() must return one centre for every
    // mark, in the order in which the marks were set.
    for (std::size_t i = 0; i < marks.size(); ++i)
        dots.push_back({{"seconds", marks[i].seconds},
                        {"x", centres[i].x()},
                        {"accessibilityLabel", transcriptMatchAccessibleLabel(marks[i])}});
    Json help = {{"skipBack", shown.skipBack->toolTip().toStdString()},
                 {"playPause", shown.playPause->toolTip().toStdString()},
                 {"skipForward", shown.skipForward->toolTip().toStdString()}};
    // The speed control is either a menu or a picker, depending on the row. The picker is
    // described by its accessible name and the menu by its tool tip, yet both fill the same key.
    // If a row had both, the picker's text would replace the menu's.
    if (shown.speedMenu) help["speed"] = shown.speedMenu->toolTip().toStdString();
    if (shown.speedPicker) help["speed"] = shown.speedPicker->accessibleName().toStdString();
    const bool onControls = state.transportTimeOnControls();
    printJson({{"width", int(width)},
               {"row", row},
               {"buttonTitles", kTransportRows[std::size_t(row - 1)].showsTitles},
               {"speed", shown.speedPicker ? "picker" : "menu"},
               {"volumeSliderWidth", kTransportRows[std::size_t(row - 1)].volumeSliderWidth},
               {"readout", {{"placement", onControls ? "controls" : "timeline"},
                            {"text", transportTimeReadout(time, duration)},
                            {"shownCount", readoutsShown}}},
               {"lanes", {{"marks", card.matchLane()->isVisibleTo(&card)}, {"spans", card.spanLane()->isVisibleTo(&card)}}},
               {"trackWidth", state.timelineTrackWidth()},
               {"laneWidth", card.matchLane()->width()},
               {"marks", dots},
               {"helpTexts", help}});
    return 0;
}

int hoverCommand(Arguments& a) {
    const double trackWidth = number(a, "track-width");
    const double top = number(a, "top");
    const double duration = number(a, "duration");
    // The fields are filled in the order seconds, x, track width, so the pointer's time comes
    // before its position. The two are separate inputs and are not checked against each other.
    const TimelineHover hover{number(a, "seconds"), number(a, "x"), trackWidth};
    const std::filesystem::path url = a.value("url").value_or("/Movies/clip.mov");
    std::optional<TimelineThumbnailRequest> previous;
    if (const auto path = a.value("previous")) {
        const Json json = readJsonFile(*path);
        // Accepts either the full output of an earlier hover run, which holds a "request" object,
        // or that object alone.
        previous = requestFromJson(json.contains("request") ? json["request"] : json, *path);
    }
    // Without a length or a track there is nothing to preview. The request is still computed and
    // printed in that case, but the bubble is null.
    const bool shows = duration > 0 && trackWidth > 0;
    const auto request = timelinePreviewRequest(url, duration, hover);
    // True only when a new thumbnail would be wanted: the preview shows, there is at least one
    // bucket, and the request is not in the same bucket as the previous one. Feeding a run's own
    // output back with --previous and the same values should therefore print false.
    const bool newBucket = shows && request.bucketCount >= 1 && !isSameTimelineBucket(previous, request);
    const auto centre = timelineHoverBubbleCentre(trackWidth, hover.x, top);
    printJson({{"request", requestJson(request)},
               {"shows", shows},
               {"newBucket", newBucket},
               {"bubble", shows ? Json{{"x", centre.x}, {"y", centre.y}, {"placement", rawValue(centre.placement)}}
                                : Json(nullptr)}});
    return 0;
}

TOVRIN_DEV_COMMAND("video transport",
                   "Lay the video transport card out offscreen: --width W --duration D [--time S] "
                   "[--marks FILE.json] [--spans FILE.json] (the row that fits, the readout, lanes, dots, help texts)",
                   {}, transportCommand);
TOVRIN_DEV_COMMAND("video hover",
                   "The timeline hover preview for one pointer position: --track-width W --top Y --duration D --x X "
                   "--seconds S [--previous REQUEST.json] [--url U]",
                   {}, hoverCommand);

// ---- The views, drawn with fixture data.

QImage framePicture() {
    // A QImage made from a size and format has undefined pixels. The gradient is painted over the
    // whole rectangle first, so none of them remain.
    QImage image(QSize(320, 180), QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 180);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, 120, 320, 60), QColor(40, 90, 60));
    painter.setBrush(QColor(250, 220, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(230, 70), 24, 24);
    // The painter must let go of the image before the image is changed or returned.
    painter.end();
    // Set after painting, so the coordinates above are real pixels. The 320 by 180 picture then
    // takes up 160 by 90 units in the layout.
    image.setDevicePixelRatio(2);
    return image;
}

// The order of the members matters: the state is constructed with a reference to the previews, so
// they must come first.
struct TransportFixture {
    NoPreviews previews;
    VideoViewerViewState state{previews};
};

std::unique_ptr<QWidget> transportShot(ViewFixture& fixture) {
    // Owned by the fixture, because the returned card keeps using the state after this function
    // ends.
    auto& f = fixture.make<TransportFixture>();
    // All times lie within the duration of 750 seconds set below, so each mark and span has a
    // place on the track. The second span has no text, which covers that case too.
    f.state.setTranscriptMatchMarks({{42, "the harbour at dawn"}, {310, "we walked along the pier"}, {600, "the boats came in"}});
    f.state.setSelectionSpans({{ClipRange{120, 190}, "a selected stretch"}, {480, 530}});
    // The card is not resized here. One function serves all four entries, and the size given by
    // each entry decides which row is drawn.
    auto card = std::make_unique<VideoTransportCard>(f.state);
    VideoTransportValues values;
    values.loadedURL = "/Movies/Harbour walk.mp4";
    values.duration = 750;
    values.currentTime = 65;
    values.volume = 0.7f;
    card->setValues(values);
    return card;
}

const ViewGalleryEntry kRow1("viewer.video.transport.row1",
                             "The transport card wide: titled buttons, the speed picker, the time on the controls",
                             QSize(900, 150), transportShot);
const ViewGalleryEntry kRow2("viewer.video.transport.row2",
                             "Icons only and the speed menu; the time still on the controls", QSize(560, 150),
                             transportShot);
const ViewGalleryEntry kRow3("viewer.video.transport.row3", "The time beside the timeline, volume slider 80",
                             QSize(400, 150), transportShot);
const ViewGalleryEntry kRow4("viewer.video.transport.row4", "The narrowest row: volume slider 48", QSize(300, 150),
                             transportShot);

std::unique_ptr<QWidget> bubbleShot(std::optional<QImage> image) {
    auto host = std::make_unique<QWidget>();
    auto* bubble = new TimelineHoverBubble(host.get());
    // 754 seconds is 12 minutes and 34 seconds, the time named in the gallery entry. An empty
    // image makes the bubble draw its placeholder.
    bubble->setContent(std::move(image), 754);
    bubble->move(12, 12);
    // The size hint is read after the content is set. The 24 extra pixels are the 12 on the left
    // and top from move(), repeated on the right and bottom.
    host->resize(bubble->sizeHint() + QSize(24, 24));
    return host;
}

const ViewGalleryEntry kBubble("viewer.video.hover-bubble", "The hover preview with a cached frame at 12:34",
                               QSize(196, 150), [](ViewFixture&) { return bubbleShot(framePicture()); });
const ViewGalleryEntry kBubblePlaceholder("viewer.video.hover-bubble.placeholder",
                                          "The hover preview before its frame arrives: the film symbol",
                                          QSize(196, 150), [](ViewFixture&) { return bubbleShot(std::nullopt); });
const ViewGalleryEntry kMatchLabel(
    "viewer.video.match-label", "A transcript match's label: its time in the accent colour and three lines of text",
    QSize(364, 110), [](ViewFixture&) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<QWidget>();
        auto* label = new TranscriptMatchLabel(host.get());
        // 3723 seconds is 1 hour, 2 minutes and 3 seconds, so the label has to show a time with
        // hours. The text is long on purpose, to fill the three lines.
        label->setMark({3723, "and that is when we saw the boats come in from the harbour, one after another, "
                              "their lights still on in the grey of the early morning while the gulls followed them"});
        label->move(12, 12);
        return host;
    });

}  // namespace
}  // namespace tovrin::dev
