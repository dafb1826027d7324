// The gallery over a real state of a folder made here (a JPEG and a PNG, a
// short clip, a recording, a note, a folder), offscreen, found by
// identifier; the preview's pictures from a recording source, and once from
// the real thumbnail service.
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_collection_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/browserui/browser_content_widget.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/recording_gallery_thumbnails.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/widget_harness.h"

#include <QElapsedTimer>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The condition is tested before the first round of events, so one that already holds returns at
// once. After the deadline it is tested once more, so a change made by the last round still
// counts. Each round handles events for about 10 ms at most, which keeps the deadline close to
// what was asked.
template <typename Done>
bool waitFor(Done done, int milliseconds = test::eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Each call makes a new image with its own cacheKey, even at the same size and colour. The tests
// below compare that key to tell whether the pane holds the very image they supplied, since an
// equal-looking one would not match.
QImage picture(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

using RecordingSource = test::RecordingGalleryThumbnails;

// One folder of fixtures for the whole suite: ffmpeg runs once.
class Fixtures {
public:
    static const fs::path& folder() {
        // Built on the first call and kept until the program ends, so the tests share one folder
        // on disk. A test that writes into it has to remove its file again, or a later listing
        // holds one item more.
        static Fixtures made;
        return made.m_folder.path();
    }

private:
    Fixtures() {
        const fs::path f = m_folder.path();
        write(f / "Harbour.jpg", "JPEG", QSize(1600, 1000), Qt::darkCyan);
        write(f / "Map.png", "PNG", QSize(400, 300), Qt::darkYellow);
        // One second of generated video is enough, as the tests check that a video is shown and
        // not what it shows. The command is one string, so the path is quoted; the recording's
        // name below even has a space in it.
        test::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p " +
                        test::shellQuote((f / "Clip.mp4").string()));
        test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=1 " + test::shellQuote((f / "Room tone.wav").string()));
        std::ofstream(f / "Notes.txt") << "notes";
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // out before any test lists the folder.
        std::ofstream(f / "data.bin") << "\x01\x02";
        fs::create_directories(f / "Inbox");
        std::ofstream(f / "Inbox" / "later.txt") << "later";
    }
    static void write(const fs::path& path, const char* format, QSize size, QColor colour) {
        QImageWriter writer(QString::fromStdString(path.string()), format);
        // A fatal assertion needs a void function, which is why this is a helper and not code in
        // the constructor. A failure leaves the helper and is reported in whichever test asked for
        // the folder first.
        ASSERT_TRUE(writer.write(picture(size, colour))) << path;
    }
    test::TempFolder m_folder;
};

// GoogleTest makes a new object for each test, so the state, the source and the widget start fresh
// while the folder of files is shared. The path is the same throughout: change the state, let
// gallery() build or flush the widget, then read the probe text or what the source recorded.
class BrowserGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        load(Fixtures::folder());
        m_source = std::make_shared<RecordingSource>();
    }

    AppStateAreas& state() { return *m_temporary.state; }

    // The current folder is set first and the listing then loaded for the same path, so the two
    // agree. Loading ends on a later turn of the event loop, hence the wait; without it named()
    // could search a list that is not filled yet.
    void load(const fs::path& folder) {
        state().locationsDestination().setCurrentFolder(folder);
        auto loaded = state().browserListing().loadFolder(folder);
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
    }

    // The widget is built on the first call, and the source argument counts only then. A test that
    // wants another source, or a pane with its own handlers again, resets m_gallery first. Each
    // call also flushes, so a state change made before it is on the widget when the reference
    // comes back.
    BrowserGalleryWidget& gallery(std::shared_ptr<GalleryThumbnailSource> source = {}) {
        if (!m_gallery) {
            m_gallery = std::make_unique<BrowserGalleryWidget>(state(), source ? source : m_source);
            m_gallery->resize(900, 640);
            m_gallery->show();
        }
        m_gallery->flush();
        return *m_gallery;
    }
    // The pane and its probe are reached through gallery(), so reading either one flushes first.
    // That is why tests can call media() straight after a change, with no flush of their own.
    GalleryPreviewPaneWidget& pane() { return *gallery().previewPane(); }
    QString media() { return pane().mediaProbe()->text(); }

    // The name is matched exactly, case included, and the first match wins. The caller gets a
    // reference and not a copy, so it should be done with the item before the listing is loaded
    // again.
    const FileItem& named(const std::string& name) {
        for (const FileItem& item : state().browserListing().filteredItems())
            if (item.displayName == name) return item;
        // ADD_FAILURE marks the test as failed but lets it run on, as a function with a return
        // value cannot use the fatal form. The static empty item gives the returned reference
        // something to refer to.
        ADD_FAILURE() << "no item " << name;
        static const FileItem none;
        return none;
    }
    // The set of selected items and the single selected item are separate values in the state, so
    // both are given the same id. The closing call builds the gallery if there is none yet, and
    // flushes the new selection into it.
    void select(const std::string& name) {
        const FileItem& item = named(name);
        state().browserSelection().setSelectedItemIDs({item.id});
        state().browserSelection().setSelectedItemID(item.id);
        gallery();
    }
    // The key is optional and is dereferenced here unchecked, so the name must be that of an item
    // that has one. The tests ask for the two pictures; a folder or a recording has no key.
    ThumbnailRequestKey keyOf(const std::string& name) { return *galleryThumbnailRequestKey(named(name)); }

    test::TemporaryAppState m_temporary;
    std::shared_ptr<RecordingSource> m_source;
    // Declared last and so destroyed first, while the state and the source it was built on are
    // still there.
    std::unique_ptr<BrowserGalleryWidget> m_gallery;
};

TEST_F(BrowserGalleryTest, TheStripListsTheFolderAndTheEmptyPreviewSaysNoSelection) {
    gallery();
    EXPECT_EQ(findByIdentifier(&gallery(), InteractionID::Browser::galleryContainer), &gallery());
    auto* strip = test::find<BrowserCollectionView>(&gallery(), InteractionID::Browser::gallerySurface);
    ASSERT_NE(strip, nullptr);
    // The lookup by identifier and the strip's own accessor must lead to the same view, which ties
    // the identifier to the real strip and not to some other widget carrying it.
    EXPECT_EQ(strip, gallery().strip()->collectionView());
    EXPECT_EQ(gallery().strip()->model().items().size(), state().browserListing().filteredItems().size());
    EXPECT_EQ(media(), "empty");
    auto* empty = pane().findChild<ContentUnavailableView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "No Selection");
    EXPECT_EQ(empty->description(), "Choose an item to preview it here.");
    // The strip has listed the folder by now, yet the source has seen no lookup: without a
    // selected item the preview asks for nothing.
    EXPECT_TRUE(m_source->lookups.empty());
}

TEST_F(BrowserGalleryTest, TheBrowserColumnShowsTheGalleryInGalleryMode) {
    state().browserPresentation().setBrowserMode(BrowserMode::gallery);
    // The column makes its own gallery from the mode in the state. The fixture's gallery is not
    // built in this test, so the widgets found here belong to the column.
    BrowserContentWidget column(state());
    column.resize(900, 640);
    column.show();
    column.flush();
    EXPECT_EQ(column.contentProbe()->text(), "gallery");
    ASSERT_NE(column.gallery(), nullptr);
    EXPECT_TRUE(column.gallery()->isVisible());
    EXPECT_EQ(findByIdentifier(&column, InteractionID::Browser::currentFolderDropTarget), column.gallery()->dropTarget())
        << "the shown drop target, not the empty folder's";
}

TEST_F(BrowserGalleryTest, TheStripKeepsItsHeightAndThePreviewTakesTheRestLessThePadding) {
    for (const int height : {420, 640, 1100}) {
        SCOPED_TRACE(height);
        gallery().resize(900, height);
        // The resize reaches the nested layouts through events, so these run before any geometry
        // is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(gallery().strip()->height(), BrowserGalleryStripHost::kHeight);
        const QRect drop = gallery().dropTarget()->geometry();
        EXPECT_EQ(drop.top(), BrowserGalleryWidget::kDropPadding);
        EXPECT_EQ(drop.left(), BrowserGalleryWidget::kDropPadding);
        EXPECT_EQ(drop.width(), 900 - 2 * BrowserGalleryWidget::kDropPadding);
        const QRect strip = gallery().strip()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so a strip that ends a 640 pixel
        // high gallery has its bottom at 639.
        EXPECT_EQ(strip.bottom(), height - 1) << "the strip sits at the bottom";
        // What is left between the drop area with its lower padding and the strip. With made-up
        // sizes, padding 10 and a strip of 100 in a height of 640, the strip starts at 540 and the
        // drop area ends at 528, so 540 - (528 + 1 + 10) leaves 1.
        const int divider = strip.top() - (drop.bottom() + 1 + BrowserGalleryWidget::kDropPadding);
        EXPECT_EQ(divider, 1) << "only the divider lies between the padded drop area and the strip";
        EXPECT_EQ(pane().geometry().size(), drop.size()) << "the pane fills its drop area";
        EXPECT_EQ(pane().paneState().paneWidth(), pane().width()) << "the measured width follows the pane";
    }
}

TEST_F(BrowserGalleryTest, FoldersRecordingsAndOtherFilesShowTheirSymbolAndAskForNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"Inbox", "symbol:folder"},
        {"Room tone.wav", "symbol:waveform"},
        {"data.bin", "symbol:doc.questionmark"},
        {"Clip.mp4", "video"},  // plays in place, asking the thumbnails nothing
    };
    // The items are selected one after another in the same gallery, so each case also checks that
    // nothing of the one before stays on show. The recorded lookups are read after the loop and so
    // cover all four.
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        select(name);
        EXPECT_EQ(media(), shown);
        EXPECT_EQ(pane().findChild<ElidingLabel*>()->text(), QString::fromUtf8(name));
    }
    EXPECT_TRUE(m_source->lookups.empty());
    EXPECT_TRUE(m_source->requests.empty());
    EXPECT_EQ(pane().imageLoad().loadsStarted(), 1) << "keyless items share the one load of the first showing";
}

TEST(BrowserGallerySymbols, EveryKindsSymbolAndColourRoleIsKnownToTheDesignSystem) {
    // The kinds are written out by hand, so a new kind is checked here only once it is added to
    // this list.
    for (const MediaKind kind : {MediaKind::folder, MediaKind::image, MediaKind::video, MediaKind::audio,
                                 MediaKind::document, MediaKind::other}) {
        const GalleryKindSymbol symbol = galleryKindSymbol(kind);
        SCOPED_TRACE(symbol.symbol);
        EXPECT_FALSE(symbolFallbackSvg(symbol.symbol).isEmpty());
        EXPECT_TRUE(colorRoleFromRawValue(symbol.colorRole).has_value());
    }
    EXPECT_FALSE(symbolFallbackSvg("rectangle.stack").isEmpty()) << "the empty state's symbol";
}

TEST_F(BrowserGalleryTest, AnExactCachedImageShowsWithoutAGeneration) {
    const QImage exact = picture(QSize(1920, 1200), Qt::darkCyan);
    // Filled in before the selection, because showing the item is what makes the pane look in the
    // cache. The flag beside the image marks it as exact; with false, as in the next test, the
    // pane shows it as provisional and asks for a generation.
    m_source->cached[keyOf("Harbour.jpg").cacheName()] = {exact, true};
    select("Harbour.jpg");
    EXPECT_EQ(media(), "image:final");
    EXPECT_TRUE(m_source->requests.empty());
    QWidget* still = test::find(&gallery(), InteractionID::Browser::galleryPreview);
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->isVisible());
    // Equal keys mean the pane holds this very image and not a scaled or converted copy.
    EXPECT_EQ(pane().paneState().previewImage()->cacheKey(), exact.cacheKey());
}

TEST_F(BrowserGalleryTest, AProvisionalImageShowsUntilTheFinalArrivesAndAStaleAnswerIsDropped) {
    m_source->cached[keyOf("Map.png").cacheName()] = {picture(QSize(40, 30), Qt::gray), false};
    select("Map.png");
    EXPECT_EQ(media(), "image:provisional");
    // A provisional image does not satisfy the pane: it is shown and a generation is requested as
    // well. This request has index 0 and belongs to Map.png; the one for Harbour.jpg below has
    // index 1.
    ASSERT_EQ(m_source->requests.size(), 1u);

    select("Harbour.jpg");
    EXPECT_EQ(media(), "symbol:photo") << "nothing cached for the second picture yet";
    ASSERT_EQ(m_source->requests.size(), 2u);
    m_source->requests[1].partial(picture(QSize(160, 100), Qt::cyan));
    EXPECT_EQ(media(), "image:provisional");
    // The answer to the first request comes while the second picture still shows its partial
    // image. If it were accepted, the probe would turn to final here, so this has to stand before
    // the second request completes.
    m_source->requests[0].completion(picture(QSize(400, 300), Qt::darkYellow));
    EXPECT_EQ(media(), "image:provisional") << "the first picture's late answer is not shown";
    const QImage final = picture(QSize(1920, 1200), Qt::darkCyan);
    m_source->requests[1].completion(final);
    EXPECT_EQ(media(), "image:final");
    EXPECT_EQ(pane().paneState().previewImage()->cacheKey(), final.cacheKey());
}

TEST_F(BrowserGalleryTest, DoubleClickOpensTheFolderAndDoesNothingWithoutAnItem) {
    int activations = 0;
    pane().setOnActivate([&] { ++activations; });
    QTest::mouseDClick(&pane(), Qt::LeftButton, Qt::NoModifier, pane().rect().center());
    EXPECT_EQ(activations, 0) << "the empty state does nothing";

    // The counter above took the place of the pane's own activation handler. A new gallery brings
    // that handler back, and select() builds it.
    m_gallery.reset();
    select("Inbox");
    QTest::mouseDClick(&pane(), Qt::LeftButton, Qt::NoModifier, pane().rect().center());
    EXPECT_TRUE(
        waitFor([&] { return state().locationsDestination().currentFolder() == Fixtures::folder() / "Inbox"; }));
}

TEST_F(BrowserGalleryTest, ClicksAndArrowKeysInTheStripMoveThePreview) {
    auto* host = gallery().strip();
    auto* strip = host->collectionView();
    // Keyboard focus needs an active window, so the gallery is activated before the arrow key is
    // sent.
    ASSERT_TRUE(test::showActive(&gallery()));
    const auto& items = host->model().items();
    const int harbour = int(std::find_if(items.begin(), items.end(), [](const FileItem& i) { return i.displayName == "Harbour.jpg"; }) -
                            items.begin());
    // The arrow key moves one item to the right, so Harbour.jpg must not be the last in the list.
    // With Harbour.jpg at index 2, for example, index 3 has to exist.
    ASSERT_LT(harbour + 1, int(items.size()));
    const QRect cell = strip->visualRect(host->model().index(harbour, 0));
    // visualRect gives viewport coordinates, so the click goes to the viewport, while the key
    // press below goes to the view that has the focus.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    gallery();
    EXPECT_EQ(state().browserSelection().selectedItemID(), items[std::size_t(harbour)].id);
    EXPECT_EQ(pane().item()->displayName, "Harbour.jpg");

    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Right);
    gallery();
    EXPECT_EQ(state().browserSelection().selectedItemID(), items[std::size_t(harbour + 1)].id);
    EXPECT_EQ(pane().item()->id, items[std::size_t(harbour + 1)].id);
}

TEST_F(BrowserGalleryTest, ADropOnThePreviewGoesIntoTheCurrentFolderAlsoAfterNavigating) {
    gallery();
    auto* drop = test::find<LibraryDirectoryDropView>(&gallery(), InteractionID::Browser::currentFolderDropTarget);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->accessibleName(), "Current folder drop target");
    EXPECT_EQ(drop->content(), &pane());

    load(Fixtures::folder() / "Inbox");  // no flush: the drop itself reads the folder
    // The file comes from this test's own temporary folder, outside the shared fixtures, so source
    // and destination differ.
    const fs::path source = m_temporary.folder.path() / "dropped.txt";
    std::ofstream(source) << "dropped";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
    const QPoint at = drop->rect().center();
    // Copy and move are both offered, with the Control key held, which by convention asks for a
    // copy. The drop below repeats the same position, actions and modifier, as a real drag would.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(drop, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(drop, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    ASSERT_TRUE(waitFor([&] { return state().fileActions().fileTransferPresentation().has_value(); }));
    EXPECT_EQ(fs::path(state().fileActions().fileTransferPresentation()->destinationDirectory),
              Fixtures::folder() / "Inbox");
    // The transfer has to end before the clean-up, or the copy could turn up in the shared Inbox
    // after the removal. Removing a file that is not there is no error for fs::remove.
    waitFor([&] { return !state().fileActions().isFileTransferInProgress(); });
    fs::remove(Fixtures::folder() / "Inbox" / "dropped.txt");
}

TEST_F(BrowserGalleryTest, ALongNameStaysOnOneLineShortenedInTheMiddle) {
    // 120 + 8 + 120 + 4 gives 252 characters, just under the 255 bytes that common file systems
    // allow for a name, and far wider than the pane.
    const std::string longName = std::string(120, 'a') + " middle " + std::string(120, 'z') + ".txt";
    std::ofstream(Fixtures::folder() / longName) << "x";
    load(Fixtures::folder());
    select(longName);
    auto* name = pane().findChild<ElidingLabel*>();
    const QString shown = name->shownText();
    // U+2026 is the ellipsis. Finding it between the first letters and the extension shows that
    // the cut lies inside the name and the file type stays readable.
    EXPECT_TRUE(shown.startsWith("aaa") && shown.endsWith("zz.txt") && shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(name->height(), name->sizeHint().height()) << "one line";
    fs::remove(Fixtures::folder() / longName);
}

TEST_F(BrowserGalleryTest, ReduceTransparencyMakesTheBackdropOpaque) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        QWidget window;
        TovrinAppearanceSettings appearance;
        appearance.reduceTransparency = reduce;
        new TovrinDesignRootModifier(&window, new TovrinFixedAppearanceSource(appearance, &window));
        // The pane is made directly under this window and not through gallery(), since the fixed
        // appearance belongs to the window and has to be in place before the pane is made.
        auto* preview = new GalleryPreviewPaneWidget(state(), m_source, &window);
        const TovrinShapeStyle style = preview->backdropStyle();
        EXPECT_EQ(style.isSolid(), reduce);
        EXPECT_EQ(style.colorRole, TovrinColorRole::raised);
        if (!reduce) { EXPECT_EQ(style.material, TovrinMaterial::thin); }
    }
}

TEST_F(BrowserGalleryTest, TheRealServiceGivesAnUprightPictureWithinThePreviewSize) {
    select("Harbour.jpg");
    // The selection above built a gallery on the recording source. It is dropped so that the next
    // call takes the real one; the selection lives in the state and is still there for the new
    // widget.
    m_gallery.reset();
    gallery(std::make_shared<ThumbnailServiceGallerySource>(state().services().thumbnailService()));
    ASSERT_TRUE(waitFor([&] { return media() == "image:final"; })) << media().toStdString();
    const QImage& shown = *pane().paneState().previewImage();
    const QSize box = thumbnailPixelSize(ThumbnailSizeBucket::galleryPreview);
    EXPECT_LE(shown.width(), box.width());
    EXPECT_LE(shown.height(), box.height());
    EXPECT_GT(shown.width(), shown.height()) << "the 16:10 picture keeps its shape";
    // The strip's cards share the service, so the preview's own count tells.
    EXPECT_EQ(pane().imageLoad().generationsRequested(), 1);

    // Shown again: the exact cached picture, no second generation.
    m_gallery.reset();
    // Both the widget and the source object are new, and only the service is the same, so the
    // picture found at once comes from the service's cache. There is no wait here on purpose: one
    // flush has to be enough.
    gallery(std::make_shared<ThumbnailServiceGallerySource>(state().services().thumbnailService()));
    EXPECT_EQ(media(), "image:final");
    EXPECT_EQ(pane().imageLoad().shownSource(), GalleryPreviewImageLoad::Source::cachedFinal);
    EXPECT_EQ(pane().imageLoad().generationsRequested(), 0);
}

}  // namespace
}  // namespace tovrin
