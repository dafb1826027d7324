// Shots of what every search match row shares: its picture (the Moment tile
// beside the same picture painted by a delegate, at row and card size), its
// matched tags' label (widget and painted), and the transcript panel's
// painted rows of a tag match.
#include "command_registry.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/matched_tag_labels.h"
#include "Tovrin/transcriptviews/transcript_row_delegate.h"
#include "Tovrin/transcriptviews/transcript_row_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/event_wait.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

using namespace tovrin;

namespace {

namespace match_pictures_shots {

// Frames of "interview*.mov": a dusk gradient with a horizon, as a frame
// would look; other videos have none.
class FixtureFrames final : public MomentFrameGenerating {
public:
    explicit FixtureFrames(std::string name) : m_name(std::move(name)) {}
    // Ignores the time and the stop token, so every moment of one file gives the same picture.
    std::optional<MomentFrameImage> frame(double, QSizeF size, std::stop_token) override {
        if (!m_name.starts_with("interview")) return std::nullopt;
        // Twice the asked size in each direction, so a 92 × 52 request gives 184 × 104 pixels. A
        // new QImage has undefined content, which is why the first fill covers the whole
        // rectangle.
        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, image.height());
        sky.setColorAt(0, QColor(40, 60, 120));
        sky.setColorAt(0.6, QColor(230, 140, 90));
        sky.setColorAt(1, QColor(60, 40, 40));
        painter.fillRect(image.rect(), sky);
        // The ground covers the lower third and goes over the sky. The sun comes last because its
        // lower edge, at 0.55 + 0.12 = 0.67 of the height, just reaches the horizon at two thirds.
        painter.fillRect(QRect(0, image.height() * 2 / 3, image.width(), image.height() / 3), QColor(50, 55, 60));
        painter.setBrush(QColor(250, 220, 150));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(image.width() * 0.7, image.height() * 0.55), image.height() * 0.12,
                            image.height() * 0.12);
        // Ends painting explicitly, so that the drawing is complete before the pixels are read.
        painter.end();
        return MomentFrameImage::fromPixels(image);
    }

private:
    std::string m_name;
};

// The services behind the pictures: fixture frames, and file thumbnails of
// "*.jpg" (a green field) only.
struct PictureServices {
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: the thumbnail lambda uses launcher, and pictures is given frames and the address of
    // files. That lambda also captures this, so the struct has to stay where it was constructed.
    TaskLauncher launcher{1};
    // Only the file name reaches the generator, so the directory has no influence on whether a
    // video has frames.
    MatchFrameThumbnailService frames{[](const std::filesystem::path& file) {
        return std::make_shared<FixtureFrames>(file.filename().string());
    }};
    ThumbnailService files{
        {},
        [this](const std::filesystem::path& file, QSize) -> std::unique_ptr<ThumbnailRepresentationStream> {
            // Worked out before the stream starts, so the task captures a plain bool and needs
            // neither the path nor this. The comparison is case-sensitive: ".JPG" does not count.
            const bool photo = file.extension() == ".jpg";
            return std::make_unique<LaunchedThumbnailStream>(
                launcher, "shot.thumbnail", [photo](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
                    // Returning without a yield ends the work with no image, which is how the
                    // other files come to have no thumbnail.
                    if (!photo) return;
                    QImage image(240, 180, QImage::Format_RGB32);
                    QPainter painter(&image);
                    painter.fillRect(image.rect(), QColor(120, 170, 90));
                    painter.fillRect(QRect(0, 0, 240, 70), QColor(150, 200, 235));
                    painter.end();
                    yield({image, true});
                });
        },
        [](const std::filesystem::path&, QSize) { return QImage(); }};
    MatchFrameThumbnails pictures{frames, &files};
};

// Each hit spans 75 to 80 seconds and has no snippet or tags, so the pictures differ by file and
// not by the rest of the match.
SearchMatch fixtureMatch(const std::string& path, std::int64_t segment) {
    SearchMatch match;
    match.file.filePath = path;
    match.file.displayName = std::filesystem::path(path).filename().string();
    SearchResultSegment hit;
    hit.segmentIndex = segment;
    hit.startSeconds = 75;
    hit.endSeconds = 80;
    match.hit = hit;
    return match;
}

const std::vector<SearchMatch>& fixtureMatches() {
    // Built once and shared by reference for the rest of the run. The order counts: the gallery
    // entry below takes element 0, the video with a frame, and element 1, the image, for its two
    // cards. damaged.mov is a video by its extension, but its name does not start with
    // "interview", so it gets no frame.
    static const std::vector<SearchMatch> matches{
        fixtureMatch("/media/interview.mov", 3), fixtureMatch("/media/harbour.jpg", 0),
        fixtureMatch("/media/voice memo.m4a", 1), fixtureMatch("/media/notes.pdf", 2),
        fixtureMatch("/media/damaged.mov", 4)};
    return matches;
}

// The matches painted as a delegate paints them, side by side.
class PaintedPictures final : public QWidget {
public:
    PaintedPictures(MatchFrameThumbnails& pictures, QSizeF size, std::vector<SearchMatch> matches)
        : m_pictures(pictures), m_size(size), m_matches(std::move(matches)) {
        // Reads m_matches because the parameter has already been moved from. A gap of 8 follows
        // each picture, the last one included: five pictures 92 wide take 5 × 100 = 500.
        setFixedSize(int(double(m_matches.size()) * (m_size.width() + 8)), int(m_size.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        double x = 0;
        for (const SearchMatch& match : m_matches) {
            m_pictures.paint(painter, QRectF(QPointF(x, 0), m_size), match, m_size, tovrinDesign(this),
                             devicePixelRatioF());
            // Has to advance by the same step the constructor used for the width, or the last
            // pictures are cut off.
            x += m_size.width() + 8;
        }
    }

private:
    // Held by reference, so the thumbnails must outlive the widget and its repaints.
    MatchFrameThumbnails& m_pictures;
    QSizeF m_size;
    std::vector<SearchMatch> m_matches;
};

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(tovrin::font(TovrinTypographyRole::caption));
    return label;
}

const ViewGalleryEntry kMatchFrames(
    "search.match-frames",
    "Match pictures: a video frame, an image's thumbnail, audio, a document and a video without a frame, as tiles "
    "and as painted rows and cards",
    QSize(700, 390), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        // Made through the fixture and not as a local, because the returned widgets go on using
        // these services after this lambda has ended.
        PictureServices& services = fixture.make<PictureServices>();
        const std::vector<SearchMatch>& matches = fixtureMatches();
        // Both kinds of picture load before the shot is taken.
        for (const SearchMatch& match : matches) {
            // The results are dropped: the calls are made to start loading. Five matches at two
            // sizes make ten requests.
            services.pictures.picture(match, MatchFrameDisplaySize::row);
            services.pictures.picture(match, MatchFrameDisplaySize::card);
        }
        // Keeps events running until no load is pending. Files that end up without a picture have
        // to finish too, since the wait looks at the count and not at the outcome.
        test::runEventsUntil([&] { return services.pictures.loadCount() == 0; });

        // Has no parent yet; adding it to the outer layout below gives it to host. The widgets and
        // layouts inside pass to their Qt parents in the same way, so deleting host frees them
        // all.
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->addWidget(caption(QStringLiteral("Tiles, 92 × 52")));
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(8);
        for (const SearchMatch& match : matches)
            tiles->addWidget(
                new MatchFrameThumbnailView(services.frames, &services.files, match, MatchFrameDisplaySize::row));
        tiles->addStretch(1);
        rows->addLayout(tiles);
        rows->addWidget(caption(QStringLiteral("Painted rows, 92 × 52")));
        rows->addWidget(new PaintedPictures(services.pictures, MatchFrameDisplaySize::row, matches));
        rows->addWidget(caption(QStringLiteral("Tile and painted card, 300 × 169")));
        auto* cards = new QHBoxLayout;
        cards->setSpacing(8);
        cards->addWidget(
            new MatchFrameThumbnailView(services.frames, &services.files, matches[0], MatchFrameDisplaySize::card));
        // The braces make a list of one match, so the painted widget is a single card, 300 + 8
        // wide.
        cards->addWidget(new PaintedPictures(services.pictures, MatchFrameDisplaySize::card, {matches[1]}));
        cards->addStretch(1);
        rows->addLayout(cards);
        auto host = std::make_unique<TovrinColorSurface>(TovrinColorRole::window);
        auto* outer = new QVBoxLayout(host.get());
        outer->setContentsMargins(12, 12, 12, 12);
        outer->addWidget(column);
        outer->addStretch(1);
        return host;
    });

// The labels painted as a delegate paints them, one under another.
class PaintedTagLabels final : public QWidget {
public:
    PaintedTagLabels(std::vector<std::vector<std::string>> labels, double width)
        : m_labels(std::move(labels)), m_width(width) {
        double height = 0;
        // Loops over the member since the parameter was moved into it. The height adds the gap of
        // 6 after each label, and paintEvent must use the same width and gap for the labels to
        // fit.
        for (const auto& tags : m_labels) height += matchedTagLabelLayout(tags, m_width).size().height() + 6;
        setFixedSize(int(m_width), int(height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        double y = 0;
        for (const auto& tags : m_labels) {
            // Laid out again at each paint with the constructor's width, so lines break where the
            // height was measured.
            const MatchedTagLabelLayout layout = matchedTagLabelLayout(tags, m_width);
            paintMatchedTagLabel(painter, layout, QPointF(0, y), tovrinDesign(this), devicePixelRatioF());
            y += layout.size().height() + 6;
        }
    }

private:
    std::vector<std::vector<std::string>> m_labels;
    double m_width;
};

const ViewGalleryEntry kTagLabels(
    "search.tag-labels",
    "Matched tags: one tag, two, three long ones on two lines with the second elided, none (no room taken); "
    "widgets, then painted",
    QSize(420, 360), [](ViewFixture&) -> std::unique_ptr<QWidget> {
        const std::vector<std::vector<std::string>> cases{
            {"Interview"},
            {"Interview", "Berlin"},
            {"Interview", "Berlin", "Night shoot at the old harbour", "Second camera", "Rain", "Archive footage", "Crew"},
        };
        auto host = std::make_unique<TovrinColorSurface>(TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(3);
        for (const auto& tags : cases) {
            // Counts the tags passed in, not the ones that fit: the third case reads "7 tags".
            column->addWidget(caption(QString::number(tags.size()) + QStringLiteral(" tags")));
            auto* labels = new MatchedTagLabels(tags);
            // The same 260 is given to the painted labels below, so widget and painted label can
            // be compared line by line.
            labels->setMaximumWidth(260);
            column->addWidget(labels);
        }
        column->addWidget(caption(QStringLiteral("No tags: the folder line follows at once")));
        // Placed between two captions so that any height taken by an empty label would show as a
        // gap.
        column->addWidget(new MatchedTagLabels(std::vector<std::string>{}));
        column->addWidget(caption(QStringLiteral("/media/Interviews")));
        column->addSpacing(8);
        column->addWidget(caption(QStringLiteral("Painted, 260 wide")));
        column->addWidget(new PaintedTagLabels(cases, 260));
        column->addStretch(1);
        return host;
    });

// The transcript panel's list of painted rows.
struct TranscriptRowsFixture {
    // The text, tags and decorations to paint. The model only supplies the number of rows, and a
    // model row is used as the index into this vector, so the two must have the same length.
    std::vector<TranscriptListRow> rows;
    QStandardItemModel model;
};

TranscriptListRow transcriptRow(std::int64_t index, double start, std::string text) {
    TranscriptListRow row;
    // Taken from the index, so rows of one list need different indexes to have different keys.
    row.key = QString::number(index);
    row.segment = {index, start, 4.0, 0.9f, std::move(text)};
    return row;
}

const ViewGalleryEntry kTranscriptTagMatch(
    "transcript.rows.tag-match",
    "Painted transcript rows: two tag matches (one selected) with their matched tags' label, a row with its own "
    "tags, a plain row; under them the row widget of a tag match",
    QSize(480, 240), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        // Owned by the fixture because the list and the delegate's lambda refer to it after this
        // function returns.
        auto& data = fixture.make<TranscriptRowsFixture>();
        TranscriptListRow first = transcriptRow(0, 75, "We met the crew at the harbour before the storm.");
        // The bytes \x01 and \x02 enclose the matched word. A hex escape runs on for as long as
        // hex digits follow, so it ends correctly before "harbour", but a word starting with a to
        // f would need the literal split after the escape. The leading number repeats the row's
        // index.
        first.decoration =
            UserTagTranscriptDecoration{0, "We met the crew at the \x01harbour\x02 before the storm.", {"Interview", "Berlin"}};
        TranscriptListRow own = transcriptRow(1, 82, "The second camera kept rolling.");
        // Sets the row's own tags and no decoration, unlike the two tag matches around it.
        own.tags = {"b-roll", "rain"};
        TranscriptListRow second = transcriptRow(2, 90, "Then the interview moved indoors.");
        second.decoration = UserTagTranscriptDecoration{
            2, "Then the \x01interview\x02 moved indoors.", {"Interview", "Night shoot at the old harbour", "Rain"}};
        TranscriptListRow plain = transcriptRow(3, 97, "Nobody expected the rain to stop.");
        data.rows = {first, own, second, plain};
        // Comes after the rows are filled, as the count is read from them.
        data.model.setRowCount(int(data.rows.size()));
        data.model.setColumnCount(1);

        auto host = std::make_unique<TovrinColorSurface>(TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* list = new QListView;
        list->setFrameShape(QFrame::NoFrame);
        list->setModel(&data.model);
        // Returns null for a row outside the vector. The pointers lead into data.rows, so changing
        // that vector later would leave earlier ones dangling.
        auto* delegate = new TranscriptRowDelegate(
            list, [&data](int row) { return row >= 0 && row < int(data.rows.size()) ? &data.rows[std::size_t(row)] : nullptr; });
        list->setItemDelegate(delegate);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        // Has to follow setModel, which gives the view a new selection model. Row 2 is the second
        // tag match, since the row with its own tags stands between the two.
        list->selectionModel()->select(data.model.index(2, 0), QItemSelectionModel::Select);
        // Leaves 70 of the 240 in height for the row widget underneath.
        list->setFixedHeight(170);
        column->addWidget(list);
        TranscriptRowContent widgetRow;
        // first is still intact here because data.rows received a copy of it. Segment and
        // decoration are the same as in the first painted row, so the two renderings can be
        // compared.
        widgetRow.segment = first.segment;
        widgetRow.decoration = first.decoration;
        column->addWidget(new TranscriptRowView(widgetRow));
        column->addStretch(1);
        return host;
    });

}  // namespace match_pictures_shots

}  // namespace
