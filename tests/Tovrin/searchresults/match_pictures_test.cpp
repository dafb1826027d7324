// A match's picture and its matched tags on the offscreen platform: the
// painted pictures by match and size (frame, file thumbnail, symbol,
// remembered failures, cancelled loads, an answer for a reused row), the
// Moment tile's arguments, and the one tag label, widget and painted.
#include "Tovrin/design/design.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/matched_tag_labels.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/event_wait.h"
#include "tests/support/pending_events.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace tovrin {
namespace {

using test::runEventsUntil;


// Passing no segment gives a match of the file as a whole, with an empty hit, and start and end
// are then ignored. With the default times, the picture time is 12.
SearchMatch matchOf(const std::string& path, std::optional<std::int64_t> segment = 0, double start = 10,
                    double end = 20) {
    SearchMatch m;
    m.file.filePath = path;
    m.file.displayName = std::filesystem::path(path).filename().string();
    if (segment) {
        SearchResultSegment hit;
        hit.segmentIndex = *segment;
        hit.startSeconds = start;
        hit.endSeconds = end;
        m.hit = hit;
    }
    return m;
}

// Frames by file name: "frame*" a red picture twice the asked size, "slow*"
// the same once the gate opens (nothing when stopped), others nothing. Keeps
// the times asked for.
class ScriptedFrames final : public MomentFrameGenerating {
public:
    // One gate is shared by the generators of a test. Its mutex guards open, stops and times,
    // which are used both by the generators and by the test body, so the tests lock it even to
    // read.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int stops = 0;
        std::vector<double> times;
    };
    // The gate is kept by reference and must outlive the generator.
    ScriptedFrames(std::string name, Gate& gate) : m_name(std::move(name)), m_gate(gate) {}

    // The time is recorded before anything can block or fail, so a test can learn from the number
    // of times that a slow call has begun.
    std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token stop) override {
        {
            // The lock ends with this block. The mutex is not recursive, and the stop callback
            // below takes it again, at once and on this same thread if a stop was already
            // requested.
            std::lock_guard lock(m_gate.mutex);
            m_gate.times.push_back(seconds);
        }
        if (m_name.starts_with("slow")) {
            // Without this, a stop request would change the wait's condition but wake nobody. The
            // callback takes the mutex before it notifies, so the wake can't fall between the
            // check of the condition and the start of the wait. It is declared before the lock so
            // that the lock is released first on the way out: the callback's destructor waits for
            // a callback that is still running, which may itself be waiting for the mutex.
            std::stop_callback wake(stop, [this] {
                std::lock_guard lock(m_gate.mutex);
                m_gate.changed.notify_all();
            });
            std::unique_lock lock(m_gate.mutex);
            m_gate.changed.wait(lock, [&] { return m_gate.open || stop.stop_requested(); });
            // A stop wins even if the gate has opened meanwhile. It is counted so that a test can
            // see that the request really reached the generator.
            if (stop.stop_requested()) {
                ++m_gate.stops;
                return std::nullopt;
            }
        } else if (!m_name.starts_with("frame")) {
            return std::nullopt;
        }
        // For a row of 92 by 52 this makes 184 by 104 pixels, which lets a test tell from the
        // width of a picture the size it was loaded for.
        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_RGB32);
        image.fill(qRgb(200, 30, 30));
        return MomentFrameImage::fromPixels(image);
    }

private:
    std::string m_name;
    Gate& m_gate;
};

// File thumbnails: a green picture for the names in available, none for
// the others; every generation recorded.
class ScriptedFileThumbnails {
public:
    std::vector<std::string> asked;
    std::set<std::string> available;

    ThumbnailService::Representations representations() {
        // The function keeps a pointer to this object, which therefore has to outlive the service
        // that it is given to.
        return [this](const std::filesystem::path& file, QSize) -> std::unique_ptr<ThumbnailRepresentationStream> {
            asked.push_back(file.filename().string());
            // The answer is settled when the stream is made and copied into the job, so the job
            // itself never reads the set of available names.
            const bool has = available.count(file.filename().string()) != 0;
            return std::make_unique<LaunchedThumbnailStream>(
                m_launcher, "test.thumbnail", [has](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
                    // Ending without a yield is how a file with no thumbnail is played.
                    if (!has) return;
                    QImage image(80, 60, QImage::Format_RGB32);
                    image.fill(qRgb(30, 160, 30));
                    yield({image, true});
                });
        };
    }

private:
    TaskLauncher m_launcher{1};
};

class MatchPicturesTest : public ::testing::Test {
protected:
    MatchPicturesTest()
        : frames([this](const std::filesystem::path& file) {
              // Generators are told apart by file name alone, so the folder in a test path has no
              // effect on what they play, and they share the gate of the fixture.
              return std::make_shared<ScriptedFrames>(file.filename().string(), gate);
          }),
          thumbnails({}, files.representations(), [](const std::filesystem::path&, QSize) { return QImage(); }),
          pictures(frames, &thumbnails) {}
    // This body runs before the members are destroyed. Opening the gate lets a slow frame that is
    // still waiting finish, so none is left blocked on a gate that is about to go away.
    ~MatchPicturesTest() override {
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.changed.notify_all();
    }

    // Asks until the load is over; the picture then.
    MatchFrameThumbnails::Picture settled(const SearchMatch& match, QSizeF size) {
        // The first call starts the load if one is needed, the wait runs the event loop until it
        // ends, and the second call reads the outcome. A kind that loads nothing passes straight
        // through.
        pictures.picture(match, size);
        // This has to be an EXPECT, because the ASSERT forms return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(runEventsUntil([&] { return !pictures.isLoading(match.id(), size); }));
        return pictures.picture(match, size);
    }
    static QRgb middle(const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    // The order of the members matters. The frame service hands out generators that refer to the
    // gate, the thumbnail service uses files, and pictures uses both services. Members are
    // destroyed in reverse, so each one goes before what it depends on.
    ScriptedFrames::Gate gate;
    MatchFrameThumbnailService frames;
    ScriptedFileThumbnails files;
    ThumbnailService thumbnails;
    MatchFrameThumbnails pictures;
};

const QSizeF kRow = MatchFrameDisplaySize::row;
const QSizeF kCard = MatchFrameDisplaySize::card;

TEST_F(MatchPicturesTest, EachKindAnswersItsPictureOrItsSymbol) {
    // These names have a file thumbnail. broken.mov doesn't begin with frame, so its decoder gives
    // nothing and the green file picture takes over, while nothing.mov and blank.jpg have neither
    // and end as failures.
    files.available = {"broken.mov", "photo.jpg", "paper.pdf"};
    struct Case {
        const char* file;
        MediaKind kind;
        std::string_view symbol;
        std::optional<QRgb> colour;  // of the picture, when there is one
        bool loads;
    };
    const Case cases[] = {
        {"frame.mov", MediaKind::video, "play.rectangle", qRgb(200, 30, 30), true},
        {"broken.mov", MediaKind::video, "play.rectangle", qRgb(30, 160, 30), true},  // no frame: the file's
        {"nothing.mov", MediaKind::video, "play.rectangle", std::nullopt, true},
        {"photo.jpg", MediaKind::image, "photo", qRgb(30, 160, 30), true},
        {"blank.jpg", MediaKind::image, "photo", std::nullopt, true},
        {"paper.pdf", MediaKind::document, "doc", qRgb(30, 160, 30), true},
        {"song.m4a", MediaKind::audio, "waveform", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SearchMatch match = matchOf(std::string("/media/") + c.file);
        // The first request is answered at once with the kind and its symbol, and the load, if
        // there is one, goes on behind it.
        const MatchFrameThumbnails::Picture first = pictures.picture(match, kRow);
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.symbol, c.symbol);
        EXPECT_FALSE(first.hasPicture());
        EXPECT_EQ(first.loading, c.loads);
        const MatchFrameThumbnails::Picture shown = settled(match, kRow);
        ASSERT_EQ(shown.hasPicture(), c.colour.has_value());
        if (c.colour) {
            EXPECT_EQ(middle(shown.pixmap), *c.colour);
        }
        // A failure means that a load was tried and brought nothing. Audio has no picture either,
        // but it never loads, so it must not count as failed.
        EXPECT_EQ(shown.failed, c.loads && !c.colour);
        EXPECT_FALSE(shown.loading);
    }
    // Only the videos went to the decoder; audio asked nobody.
    EXPECT_EQ(frames.pool().statistics().decodesStarted, 3);
    // The symbol of an audio file is its final answer, so the file thumbnails must not be asked as
    // a fallback.
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "song.m4a"), 0);
}

TEST_F(MatchPicturesTest, AFailureIsRememberedAndNotAskedForAgain) {
    const SearchMatch match = matchOf("/media/nothing.mov");
    EXPECT_TRUE(settled(match, kRow).failed);
    // Both counts are taken after the first failure, which itself used one decode and one file
    // request, and have to stay the same from here on.
    const std::size_t asked = files.asked.size();
    const auto decodes = frames.pool().statistics().decodesStarted;
    for (int i = 0; i < 3; ++i) {
        const MatchFrameThumbnails::Picture again = pictures.picture(match, kRow);
        EXPECT_TRUE(again.failed);
        EXPECT_FALSE(again.loading);
        EXPECT_EQ(again.symbol, "play.rectangle");
    }
    // Work that a repeated request had queued would get its turn here, before the counts are
    // compared.
    test::processPendingEvents();
    EXPECT_EQ(files.asked.size(), asked);
    EXPECT_EQ(frames.pool().statistics().decodesStarted, decodes);
    EXPECT_TRUE(pictures.hasFailed(match.id(), kRow));
    EXPECT_FALSE(pictures.hasFailed(match.id(), kCard));  // another size is its own request
}

TEST_F(MatchPicturesTest, SizesAndSegmentsLoadApartAtThePictureTime) {
    // The two matches are in one file and differ by segment, so they must not share a picture.
    // Their picture times are 10 + 10 / 5 = 12 and, for the empty segment, 30.
    const SearchMatch first = matchOf("/media/frame.mov", 1, 10, 20);
    const SearchMatch second = matchOf("/media/frame.mov", 2, 30, 30);
    std::vector<std::pair<QString, QSize>> arrivals;
    QObject::connect(&pictures, &MatchFrameThumbnails::arrived,
                     [&](const QString& id, QSize size) { arrivals.emplace_back(id, size); });
    pictures.picture(first, kRow);
    pictures.picture(first, kCard);
    pictures.picture(second, kRow);
    // Loads are counted by match and size together, so the first match has two of them under way
    // at once.
    EXPECT_EQ(pictures.loadCount(), 3u);
    ASSERT_TRUE(runEventsUntil([&] { return pictures.loadCount() == 0; }));
    ASSERT_EQ(arrivals.size(), 3u);
    // The loads may finish in any order, so the arrivals are compared as a set. QSize has no
    // less-than operator, and comparing widths is enough here because the row and the card differ
    // in width.
    const std::set<std::pair<QString, QSize>, decltype([](const auto& a, const auto& b) {
                       return std::tuple(a.first, a.second.width()) < std::tuple(b.first, b.second.width());
                   })>
        arrived(arrivals.begin(), arrivals.end());
    EXPECT_EQ(arrived.count({QString::fromStdString(first.id()), QSize(92, 52)}), 1u);
    EXPECT_EQ(arrived.count({QString::fromStdString(first.id()), QSize(300, 169)}), 1u);
    EXPECT_EQ(arrived.count({QString::fromStdString(second.id()), QSize(92, 52)}), 1u);
    // Each picture is its own size's, and taken a fifth into its segment.
    EXPECT_EQ(pictures.picture(first, kRow).pixmap.width(), 184);
    // 600 is twice the card's width of 300: the larger size gets a picture of its own and not the
    // row's scaled up.
    EXPECT_EQ(pictures.picture(first, kCard).pixmap.width(), 600);
    std::lock_guard lock(gate.mutex);
    // A multiset keeps the repeated 12, which shows that the row and the card of the first match
    // were each decoded, and it leaves the order open.
    EXPECT_EQ(std::multiset<double>(gate.times.begin(), gate.times.end()), (std::multiset<double>{12, 12, 30}));
}

TEST_F(MatchPicturesTest, LoadsOfMatchesNoLongerShownAreCancelled) {
    const SearchMatch kept = matchOf("/media/slow-a.mov");
    const SearchMatch dropped = matchOf("/media/slow-b.mov");
    std::vector<QString> arrivals;
    QObject::connect(&pictures, &MatchFrameThumbnails::arrived,
                     [&](const QString& id, QSize) { arrivals.push_back(id); });
    pictures.picture(kept, kRow);
    pictures.picture(dropped, kRow);
    // Both generators must be inside their slow wait before one is cancelled. If the cancel came
    // earlier, the load might end without reaching the generator, and the count of stops would
    // never get to 1.
    ASSERT_TRUE(runEventsUntil([&] {
        std::lock_guard lock(gate.mutex);
        return gate.times.size() == 2;
    }));
    pictures.keepLoadsOnly({kept.id()});
    EXPECT_TRUE(pictures.isLoading(kept.id(), kRow));
    // The load is forgotten as soon as the call returns, without waiting for the generator to
    // notice the stop.
    EXPECT_FALSE(pictures.isLoading(dropped.id(), kRow));
    // The gate is still closed here, so only the stop request can have released this generator.
    ASSERT_TRUE(runEventsUntil([&] {
        std::lock_guard lock(gate.mutex);
        return gate.stops == 1;
    }));
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(runEventsUntil([&] { return pictures.loadCount() == 0; }));
    // A late answer for the dropped match would be delivered here and show up among the arrivals.
    test::processPendingEvents();
    EXPECT_EQ(arrivals, std::vector<QString>{QString::fromStdString(kept.id())});
    // A cancelled load is no failure: asked again, it loads.
    EXPECT_FALSE(pictures.hasFailed(dropped.id(), kRow));
    // This starts a new load that the test doesn't wait for; the fixture is torn down with it
    // possibly still under way.
    EXPECT_TRUE(pictures.picture(dropped, kRow).loading);
}

// Records the identity of every row it paints.
class RecordingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Mutable because paint is const in the base class and the record is written there.
    mutable std::vector<QString> painted;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The identity is read when the row is painted, so a row that was reused is recorded under
        // its new match.
        painted.push_back(index.data(KeyedItemModel::IdentityRole).toString());
        QStyledItemDelegate::paint(painter, option, index);
    }
};

TEST_F(MatchPicturesTest, AnArrivalRepaintsOnlyTheRowsOfItsMatchAndNeverAReusedRow) {
    const SearchMatch a = matchOf("/media/slow-a.mov");
    const SearchMatch b = matchOf("/media/slow-b.mov");
    const SearchMatch c = matchOf("/media/song.m4a");
    QStandardItemModel model;
    for (const SearchMatch* m : {&a, &b, &c}) {
        auto* item = new QStandardItem(QString::fromStdString(m->file.displayName));
        item->setData(QString::fromStdString(m->id()), KeyedItemModel::IdentityRole);
        model.appendRow(item);
    }
    QListView view;
    // A view doesn't take ownership of its delegate, so the view is made its parent to have it
    // deleted with the view.
    auto* delegate = new RecordingDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(300, 200);
    // From here on an arrival has to find its rows in the view by identity, not by the position
    // they had when the picture was asked for.
    pictures.repaintRowsIn(&view);
    view.show();
    // The first painting of the three rows has to be over before the test goes on, or it would be
    // mistaken for repaints caused by an arrival.
    ASSERT_TRUE(runEventsUntil([&] { return delegate->painted.size() >= 3; }));
    // The delegate only records and never asks for pictures, so the two loads are started by hand.
    pictures.picture(a, kRow);
    pictures.picture(b, kRow);
    // Row 0 is reused for another match while a's picture is on its way.
    model.item(0)->setData(QString::fromStdString(c.id()), KeyedItemModel::IdentityRole);
    // Changing the item repaints row 0 by itself. That paint is let through and then cleared, so
    // what is recorded afterwards comes from the arrivals.
    test::processPendingEvents();
    delegate->painted.clear();
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(runEventsUntil([&] { return pictures.loadCount() == 0; }));
    // The end of the loads and the repaint are separate events: an update is only scheduled and is
    // painted on a later turn of the event loop.
    ASSERT_TRUE(runEventsUntil([&] { return !delegate->painted.empty(); }));
    test::processPendingEvents();
    // b's row is repainted; no row shows a any more, and c's row (once a's)
    // is left alone with c's symbol.
    EXPECT_EQ(std::set<QString>(delegate->painted.begin(), delegate->painted.end()),
              std::set<QString>{QString::fromStdString(b.id())});
    EXPECT_FALSE(pictures.picture(c, kRow).hasPicture());
}

TEST_F(MatchPicturesTest, PaintDrawsThePictureAsTheMomentTileDoes) {
    const SearchMatch match = matchOf("/media/frame.mov");
    // The canvas has the size of the row tile at a pixel ratio of 1, so the coordinates checked
    // below are tile coordinates.
    QImage canvas(92, 52, QImage::Format_ARGB32_Premultiplied);
    // Each call starts from white, so nothing of an earlier painting can pass for the new one.
    const auto paint = [&] {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        pictures.paint(painter, QRectF(0, 0, 92, 52), match, kRow, TovrinDesignContext{});
    };
    paint();  // no picture yet: the tinted tile and the symbol
    EXPECT_NE(canvas.pixel(46, 26), qRgb(200, 30, 30));
    ASSERT_TRUE(runEventsUntil([&] { return pictures.loadCount() == 0; }));
    paint();
    // The frame covers the tile, corner to corner.
    EXPECT_EQ(canvas.pixel(46, 26), qRgb(200, 30, 30));
    EXPECT_EQ(canvas.pixel(10, 2), qRgb(200, 30, 30));
    EXPECT_EQ(canvas.pixel(88, 48), qRgb(200, 30, 30));

    // The tile widget of the same match answers the same arguments.
    MatchFrameThumbnailView tile(frames, &thumbnails, match, kCard);
    // The content is what the tile has been asked to show, so it can be checked without waiting
    // for the widget to load anything.
    const MediaMomentThumbnailView::Content& content = tile.tile()->content();
    EXPECT_EQ(content.mediaURL, std::filesystem::path("/media/frame.mov"));
    EXPECT_EQ(content.mediaKind, MediaKind::video);
    EXPECT_DOUBLE_EQ(content.seconds, 12);
    EXPECT_EQ(content.displaySize, kCard);
    EXPECT_EQ(content.identity, match.id());
    EXPECT_EQ(content.contentMode, MomentTileContentMode::fill);
    EXPECT_TRUE(content.showsTileBackground);
    EXPECT_EQ(tile.sizeHint(), QSize(300, 169));
}

TEST_F(MatchPicturesTest, APaintedPictureIsTheMomentTilesPixelForPixel) {
    // The three files stand for three states: a loaded picture, a kind with a symbol and no load,
    // and a symbol left after a failed load.
    for (const char* file : {"/media/frame.mov", "/media/song.m4a", "/media/nothing.mov"}) {
        SCOPED_TRACE(file);
        const SearchMatch match = matchOf(file);
        settled(match, kRow);
        MatchFrameThumbnailView tile(frames, &thumbnails, match, kRow);
        tile.show();
        // The tile does its own loading, so having settled the painted picture doesn't mean that
        // the widget is ready to be grabbed.
        ASSERT_TRUE(runEventsUntil([&] { return !tile.tile()->isLoading(); }));
        // Images in different formats don't compare as equal in a useful way, so the grab is
        // brought into the format that is painted into below.
        const QImage grabbed = tile.tile()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage painted(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in the widget's logical coordinates while it fills
        // the same number of device pixels as the grab.
        painted.setDevicePixelRatio(grabbed.devicePixelRatio());
        // A grab shows the window colour wherever the tile leaves a pixel uncovered or only partly
        // covered, so the canvas has to start from the same colour.
        painted.fill(tile.tile()->palette().color(QPalette::Window));
        {
            QPainter painter(&painted);
            pictures.paint(painter, QRectF(QPointF(0, 0), kRow), match, kRow, tovrinDesign(tile.tile()),
                           grabbed.devicePixelRatio());
        }
        EXPECT_EQ(painted, grabbed);
    }
}

TEST(MatchFrameTileContentTest, KindTimeAndIdentityComeFromTheMatch) {
    struct Case {
        const char* path;
        std::optional<std::int64_t> segment;
        MediaKind kind;
        double seconds;
        const char* identity;
    };
    // The identity is the path, a # and the segment index, with -1 for a match that has no
    // segment. The time is 12 for the default segment from 10 to 20 and 0 without one, whatever
    // the kind. The upper-case extension still gives an image, and the path that isn't UTF-8 must
    // come through byte for byte.
    const Case cases[] = {
        {"/media/interview.mov", 3, MediaKind::video, 12, "/media/interview.mov#3"},
        {"/media/interview.mov", std::nullopt, MediaKind::video, 0, "/media/interview.mov#-1"},
        {"/media/Photo.JPG", std::nullopt, MediaKind::image, 0, "/media/Photo.JPG#-1"},
        {"/media/voice.m4a", 0, MediaKind::audio, 12, "/media/voice.m4a#0"},
        {"/media/notes.pdf", 1, MediaKind::document, 12, "/media/notes.pdf#1"},
        {"/media/caf\xe9.mov", 2, MediaKind::video, 12, "/media/caf\xe9.mov#2"},  // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto content = matchFrameTileContent(matchOf(c.path, c.segment), kRow);
        EXPECT_EQ(content.mediaURL.string(), c.path);
        EXPECT_EQ(content.mediaKind, c.kind);
        EXPECT_DOUBLE_EQ(content.seconds, c.seconds);
        EXPECT_EQ(content.identity, c.identity);
    }
}

// --- Matched tag labels

int tintedColumns(const QImage& image, int y) {
    // The last column serves as the background, so the image has to be wider than the tint. The
    // result is the position just past the rightmost differing pixel, which means that gaps inside
    // the label don't lower it, and a row of one colour gives 0.
    const QRgb background = image.pixel(image.width() - 1, y);
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != background) last = x;
    return last + 1;
}

TEST(MatchedTagLabelsTest, OneLabelOfTheJoinedNamesWithItsAccessibleName) {
    struct Case {
        std::vector<std::string> tags;
        const char* joined;
    };
    const Case cases[] = {
        {{"Interview"}, "Interview"},
        {{"Interview", "Berlin"}, "Interview, Berlin"},
        {{"Interview", "Berlin", "Night shoot"}, "Interview, Berlin, Night shoot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        MatchedTagLabels labels(c.tags);
        EXPECT_EQ(labels.accessibleName(), QStringLiteral("Matched tags: ") + QString::fromUtf8(c.joined));
        EXPECT_TRUE(labels.findChildren<QWidget*>().isEmpty());  // one painted label, no child per tag
        // The width of 1000 leaves room for each of these on one line, so the measures below don't
        // depend on wrapping.
        const MatchedTagLabelLayout layout = matchedTagLabelLayout(c.tags, 1000);
        EXPECT_EQ(layout.lines, QStringList{QString::fromUtf8(c.joined)});
        // Padding 6 and 3 around the symbol and the text.
        EXPECT_DOUBLE_EQ(layout.symbol.left(), 6);
        EXPECT_DOUBLE_EQ(layout.textRect.left(), layout.symbol.right() + MatchedTagLabelLayout::kSymbolGap);
        EXPECT_DOUBLE_EQ(layout.bounds.right(), layout.textRect.right() + 6);
        EXPECT_DOUBLE_EQ(layout.textRect.top(), 3);
        EXPECT_DOUBLE_EQ(layout.bounds.height(), layout.lineHeight + 6);
        EXPECT_EQ(labels.sizeHint(), layout.size().toSize());
    }
}

TEST(MatchedTagLabelsTest, LongNamesTakeTwoLinesAtMostWithTheSecondElided) {
    const std::vector<std::string> tags{"Interview", "Berlin", "Night shoot at the old harbour"};
    // A width that can't be reached gives the one-line width in the font in use, which the cases
    // below are measured against instead of a fixed number.
    const double natural = matchedTagLabelLayout(tags, 1e6).size().width();
    struct Case {
        const char* name;
        double width;
        int lines;
        bool elided;
    };
    // Being 30 short moves only the last words to a second line, where they fit, so nothing is
    // elided. At 90 the rest is too long for the second line. A width of 0 must still give two
    // lines and an ellipsis, not an empty layout.
    const Case cases[] = {
        {"room for all", natural, 1, false},
        {"a little short", natural - 30, 2, false},
        {"very narrow", 90, 2, true},
        {"no room at all", 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchedTagLabelLayout layout = matchedTagLabelLayout(tags, c.width);
        EXPECT_EQ(layout.lines.size(), c.lines);
        EXPECT_EQ(layout.isElided(), c.elided);
        if (c.elided) {
            EXPECT_TRUE(layout.lines.back().endsWith(QChar(0x2026)));
        }
        EXPECT_DOUBLE_EQ(layout.bounds.height(), c.lines * layout.lineHeight + 6);
        // Width 0 is left out because the padding alone takes 6 on either side. The half unit
        // allows for fractional text widths.
        if (c.width > 0) {
            EXPECT_LE(layout.size().width(), c.width + 0.5);
        }
        // The first line ends at a word, never inside one.
        if (c.lines == 2 && !c.elided) {
            // The space added to the first line is the point of the check: a line cut inside a
            // word would be followed by a letter in the full text.
            EXPECT_TRUE(QString::fromUtf8("Interview, Berlin, Night shoot at the old harbour").startsWith(layout.lines[0] + ' '));
        }
    }
    MatchedTagLabels labels(tags);
    // The widget answers in whole pixels and must round up, or the lower edge of the label could
    // be cut off.
    EXPECT_EQ(labels.heightForWidth(90), qCeil(matchedTagLabelLayout(tags, 90).size().height()));
    // A width of 10 is less than the padding of 12, and the height still stops at two lines.
    EXPECT_LE(labels.heightForWidth(10), qCeil(2 * matchedTagLabelLayout(tags, 10).lineHeight + 6));
}

TEST(MatchedTagLabelsTest, NoTagsTakeNoRoomAndNoSpacing) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* title = new QWidget(&host);
    // The fixed heights make the sum exact: 20 + 3 + 20 = 43. A label that had no height but
    // stayed visible would bring in a second spacing and give 46.
    title->setFixedHeight(20);
    column->addWidget(title);
    auto* labels = new MatchedTagLabels({}, &host);
    column->addWidget(labels);
    auto* folder = new QWidget(&host);
    folder->setFixedHeight(20);
    column->addWidget(folder);
    host.show();
    test::processPendingEvents();
    EXPECT_FALSE(labels->isVisible());
    EXPECT_EQ(labels->sizeHint(), QSize(0, 0));
    EXPECT_EQ(labels->heightForWidth(200), 0);
    EXPECT_EQ(host.sizeHint().height(), 43);  // the title, one spacing, the folder
    EXPECT_TRUE(matchedTagLabelLayout({}, 200).isEmpty());
    EXPECT_TRUE(matchedTagLabelLayout({}, 200).size().isEmpty());

    labels->setTags({"Interview"});
    test::processPendingEvents();
    EXPECT_TRUE(labels->isVisible());
    // The label must add height of its own beyond the second spacing of 3.
    EXPECT_GT(host.sizeHint().height(), 43 + 3);
    // Going back to no tags has to undo everything, including the accessible name, so that no old
    // tags are read out for a label that is hidden.
    labels->setTags({});
    test::processPendingEvents();
    EXPECT_FALSE(labels->isVisible());
    EXPECT_TRUE(labels->accessibleName().isEmpty());
    EXPECT_EQ(host.sizeHint().height(), 43);
}

TEST(MatchedTagLabelsTest, TheTintHugsTheTextInTheWidgetAndWhenPainted) {
    const std::vector<std::string> tags{"Interview"};
    MatchedTagLabels labels(tags);
    // The widget is made much wider than its label, so a tint that filled the whole widget would
    // be noticed, and the last column stays background as the column count needs.
    labels.resize(400, labels.sizeHint().height());
    labels.show();
    test::processPendingEvents();
    const MatchedTagLabelLayout layout = labels.currentLayout();
    const int middleRow = int(layout.bounds.center().y());
    const QImage drawn = labels.grab().toImage();
    const int tinted = tintedColumns(drawn, middleRow);
    EXPECT_GT(tinted, 40);
    EXPECT_NEAR(tinted, layout.bounds.width(), 2);
    EXPECT_LT(tinted, 200);  // not the widget's whole width

    // A delegate painting the same layout draws the same pixels.
    QImage painted(drawn.size(), drawn.format());
    painted.setDevicePixelRatio(drawn.devicePixelRatio());
    // The top right pixel lies outside the tint, so it gives the background that the widget was
    // drawn on.
    painted.fill(drawn.pixel(drawn.width() - 1, 0));
    {
        // The painter has to be finished before the image is compared, which the end of this block
        // sees to.
        QPainter painter(&painted);
        paintMatchedTagLabel(painter, layout, QPointF(0, 0), tovrinDesign(&labels), drawn.devicePixelRatio());
    }
    EXPECT_EQ(painted, drawn);

    // The tint is the selection colour at 0.12.
    const QColor expected = withOpacity(appKitColor(TovrinColorRole::selection, tovrinDesign(&labels)), 0.12);
    // The translucent colour is blended by a painter over the same background, so the expected
    // pixel goes through the same kind of rounding as the drawn one, with no blend worked out by
    // hand.
    QImage swatch(4, 4, QImage::Format_ARGB32_Premultiplied);
    swatch.fill(drawn.pixel(drawn.width() - 1, 0));
    {
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), expected);
    }
    // Three pixels in from the right edge is inside the padding of 6, where there is tint but no
    // text.
    EXPECT_EQ(drawn.pixel(int(layout.bounds.right()) - 3, middleRow), swatch.pixel(1, 1));
}

}  // namespace
}  // namespace tovrin
