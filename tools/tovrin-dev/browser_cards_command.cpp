// The browser's cards from outside: `browser cards` shows a real folder's
// cards in a plain icon-mode list offscreen with the real thumbnail
// service, runs scroll steps with the cards' delay on a fake clock and
// prints after each step what the cards' loads came to; and the cards'
// states drawn for `ui shot`.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/browser_card_list.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <set>

namespace tovrin::dev {
namespace browser_cards_command {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The list the command drives: the real service's source, or the ui shot's fixture.
struct CardList : test::BrowserCardList {
    // The strip is one low row of cards, so its list is 170 high where the grid's is 640. The
    // height decides how many rows are on screen, and with that how many cards ask for a picture.
    CardList(GalleryThumbnailSource& source, ThumbnailSizeBucket bucket, std::vector<FileItem> items)
        : BrowserCardList(source, bucket, std::move(items),
                          bucket == ThumbnailSizeBucket::galleryStrip ? QSize(900, 170) : QSize(900, 640)) {}
};

// Loading finishes through the event loop, so the call starts it and then runs events until it is
// done. A wait that runs out becomes an error, since an empty list would look like an empty folder
// in the reports.
void loadFolder(AppStateAreas& state, const fs::path& folder) {
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    if (!awaitCondition([&] { return loaded.isFinished(); })) throw CommandError("the folder did not load: " + folder.string());
}

Json stepReport(CardList& list, std::size_t step) {
    // Nothing here resets the pool's counters between steps, so the work of one step is seen by
    // comparing its report with the one before.
    const BrowserThumbnailCounters& c = list.pool->counters();
    return {{"step", step},
            {"offset", list.axis()->value()},
            {"rowsWithController", list.pool->size()},
            {"loading", list.pool->loadingCount()},
            {"serviceCallsStarted", c.serviceCallsStarted},
            {"answersApplied", c.answersApplied},
            {"answersDroppedStale", c.answersDroppedStale},
            {"partialsApplied", c.partialsApplied},
            {"partialsDroppedStale", c.partialsDroppedStale}};
}

// The order is scroll, paint, clock, events. Painting comes before the clock moves, so that cards
// just scrolled into view have asked for their pictures when the load delay passes. With the clock
// first, they would start their delay only after the step's time was spent.
void runStep(CardList& list, const Json& step) {
    if (!step.is_object()) throw CommandError("a step is a JSON object");
    QScrollBar* axis = list.axis();
    // The three scroll members can stand in one step and are applied in this order, so a later one
    // decides. The scroll bar keeps the value within its range: scrolling by -50 from the top
    // stays at 0, and the report shows the offset really reached.
    if (step.contains("scrollBy")) axis->setValue(axis->value() + step.at("scrollBy").get<int>());
    if (step.contains("scrollTo")) axis->setValue(step.at("scrollTo").get<int>());
    if (step.contains("scrollToRow")) {
        const int row = step.at("scrollToRow").get<int>();
        // Rows count from zero, so a list of 20 takes 0 to 19. The scroll bar would quietly limit
        // an offset, but a row that is not there is an error in the script.
        if (row < 0 || row >= list.model.rowCount()) throw CommandError("no row " + std::to_string(row));
        list.view.scrollTo(list.model.index(row, 0), QAbstractItemView::PositionAtTop);
    }
    list.paint();
    // The time is that of the fake clock, so even the upper bound of an hour passes without a
    // wait. A step that leaves it out moves on by 16 ms.
    const std::int64_t advance = step.value("advanceMs", std::int64_t(16));
    if (advance < 0 || advance > 3'600'000) throw CommandError("advanceMs must be 0 to 3600000");
    list.timers->advance(std::chrono::milliseconds(advance));
    // Delivers what is already queued and does not wait for the thumbnail service. Without
    // "settle", the counts in a report can therefore depend on how fast the real service answered.
    QCoreApplication::processEvents();
    // Waits in real time until no card has a call out to the service, then paints again so that
    // the answers are on screen before the report and before the next step scrolls.
    if (step.value("settle", false)) {
        if (!awaitCondition([&] { return list.pool->awaitingServiceCount() == 0; }))
            throw CommandError("the thumbnails did not arrive within 30 s");
        list.paint();
    }
}

int cardsCommand(Arguments& arguments) {
    const fs::path folder = fs::absolute(arguments.required("folder"));
    std::error_code error;
    // The overload with an error code makes a missing or unreadable path come back as false, so
    // the command's own message is used and not a filesystem exception.
    if (!fs::is_directory(folder, error)) throw CommandError("no such folder: " + folder.string());
    const std::string bucketName = arguments.required("bucket");
    const auto bucket = thumbnailSizeBucketFromName(bucketName);
    // The preview is a known bucket name but not one this list shows as cards. An unknown name
    // gives no value, and testing that first keeps the dereference valid.
    if (!bucket || *bucket == ThumbnailSizeBucket::galleryPreview)
        throw CommandError("--bucket must be grid or galleryStrip, not " + bucketName, 2);
    // Without a script there is one step: 100 ms on the fake clock, then a wait for the pictures.
    // That gives two reports, step 0 and step 1.
    Json script = Json::array({Json{{"advanceMs", 100}, {"settle", true}}});
    if (const auto path = arguments.value("scroll-script")) {
        script = readJsonFile(*path);
        if (!script.is_array()) throw CommandError("the scroll script is not a JSON array of steps");
    }

    // Qt chooses its platform while the application object is being built, so this has to come
    // before it. The application is also declared ahead of the state and the list, because widgets
    // must not outlive it.
    preferOffscreenWithoutDisplay();
    const auto app = makeFixedLookApplication();
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    // The canonical path has its symbolic links resolved, so the "folder" printed at the end can
    // differ from the one typed.
    loadFolder(state, fs::canonical(folder));
    ThumbnailServiceGallerySource source(state.services().thumbnailService());
    Json steps = Json::array();
    {
        // The list refers to the source, so it lives in an inner block and is gone before the
        // source and the state.
        CardList list(source, *bucket, state.browserListing().filteredItems());
        list.paint();
        // Step 0 is the state after the first paint, with the clock not yet moved. Script steps
        // follow from 1, so a script of three steps prints four reports.
        steps.push_back(stepReport(list, 0));
        for (std::size_t i = 0; i < script.size(); ++i) {
            // A member of the wrong type, such as text for "scrollBy", is reported with the number
            // of its step, counted from 1 as in the reports. A CommandError from runStep() passes
            // through unchanged.
            try {
                runStep(list, script[i]);
            } catch (const Json::exception& bad) {
                throw CommandError("step " + std::to_string(i + 1) + ": " + bad.what());
            }
            steps.push_back(stepReport(list, i + 1));
        }
        // The picture is written before the report is printed, so a failed write ends the command
        // without output that looks like success.
        if (const auto out = arguments.value("out"))
            if (!list.view.grab().save(QString::fromStdString(*out), "PNG")) throw CommandError("could not write " + *out);
        printJson({{"folder", state.locationsDestination().currentFolder().string()},
                   {"bucket", thumbnailSizeBucketName(*bucket)},
                   {"rows", list.model.rowCount()},
                   {"steps", steps}});
    }
    return 0;
}

// ---- The cards' states for ui shot

// A source that answers by file name: "final" pictures from its cache, no
// picture for "broken" files, and never for the rest (they stay loading).
class FixtureThumbnails final : public GalleryThumbnailSource {
public:
    std::map<std::string, QImage> finals;
    std::set<std::string> broken;

    // A name that has no picture returns nothing, which sends the card on to thumbnail() below.
    // Names in the cache are matched by file name and broken ones by display name; fixtureItem()
    // gives both the same text.
    std::optional<ThumbnailRepresentation> cachedThumbnail(const ThumbnailRequestKey& key) override {
        const auto found = finals.find(key.url.filename().string());
        if (found == finals.end()) return std::nullopt;
        return ThumbnailRepresentation{found->second, true};
    }
    ThumbnailWaiter thumbnail(const FileItem& item, ThumbnailSizeBucket, ThumbnailService::Completion completion,
                              ThumbnailService::Partial, std::stop_token) override {
        // A broken file is answered at once, inside the call. For any other file the completion is
        // dropped and an empty waiter returned, and it is this silence that keeps the card
        // loading.
        if (broken.count(item.displayName)) completion(std::nullopt);
        return {};
    }
};

QImage picture(QSize size, QColor top, QColor bottom) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x5B, 0x3A));
    // The ellipse is centred below the lower edge, so only its top shows as a hill. At 480 by 300
    // its centre is at y 345 and its vertical radius 165, which puts the top at y 180.
    painter.drawEllipse(QPointF(size.width() * 0.35, size.height() * 1.15), size.width() * 0.75, size.height() * 0.55);
    return image;
}

// Each card of the fixture in one state, painted by the delegate with the
// selection and window activity each card asks for.
class CardSheet final : public QWidget {
public:
    CardSheet(ThumbnailSizeBucket bucket, std::vector<FileItem> items, std::set<int> selected, std::set<int> inactive,
              std::unique_ptr<FixtureThumbnails> source)
        : m_source(std::move(source)), m_list(*m_source, bucket, std::move(items)), m_selected(std::move(selected)),
          m_inactive(std::move(inactive)) {
        // The list lends its model, pool and delegate; its own view is hidden, as this widget does
        // the painting.
        m_list.view.hide();
        BrowserCardDelegate* cards = m_list.cards;
        cards->applyDesign(AppKitDesignSnapshot::capture(tovrinDesign(this)));
        // Ask every card once and let the delay pass, so answers are in.
        for (int row = 0; row < m_list.model.rowCount(); ++row) m_list.pool->cellFor(m_list.model.index(row, 0));
        // The clock is a fake one, so moving it by the load delay sends out the requests made just
        // above without real waiting. Were it moved before the cards were asked, they would all be
        // drawn as loading.
        m_list.timers->advance(BrowserThumbnailCellView::kLoadDelay);
        tovrinBackground(this, TovrinColorRole::content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        BrowserCardDelegate* cards = m_list.cards;
        const QSize item = cards->metrics().itemSize;
        // Cards fill four columns from the left. Row 5 falls in column 1 of the second line, one
        // card width and two gaps in from the left edge.
        const int columns = 4, gap = 12;
        for (int row = 0; row < m_list.model.rowCount(); ++row) {
            QStyleOptionViewItem option;
            option.initFrom(this);
            option.rect = QRect(QPoint(gap + (row % columns) * (item.width() + gap), gap + (row / columns) * (item.height() + gap)), item);
            // Assigned outright, which discards the state taken over from this widget. Whether the
            // sheet's own window is active then has no effect on the cards.
            option.state = QStyle::State_Enabled;
            if (!m_inactive.count(row)) option.state |= QStyle::State_Active;
            if (m_selected.count(row)) option.state |= QStyle::State_Selected;
            option.widget = this;
            cards->paint(&painter, option, m_list.model.index(row, 0));
        }
    }

private:
    // Declared before the list, which is built with a reference to it. Members are destroyed in
    // reverse, so the list goes first.
    std::unique_ptr<FixtureThumbnails> m_source;
    CardList m_list;
    std::set<int> m_selected, m_inactive;
};

// The path need not exist, since the pictures are found by name. Items start out enriched, and the
// one that should look unfinished is set back in cardStates().
FileItem fixtureItem(const char* name, MediaKind kind, bool directory = false) {
    FileItem item = FileItem::placeholder(fs::path("/fixture") / name, name, directory, kind, false, std::nullopt);
    item.metadataState = MetadataLoadState::enriched;
    return item;
}

std::unique_ptr<QWidget> cardStates(ThumbnailSizeBucket bucket) {
    std::vector<FileItem> items = {
        fixtureItem("Harbour at dusk.jpg", MediaKind::image),     fixtureItem("Damaged scan.png", MediaKind::image),
        fixtureItem("Long interview.mov", MediaKind::video),      fixtureItem("Cover.png", MediaKind::image),
        fixtureItem("Sunrise over the bay.jpg", MediaKind::image), fixtureItem("In the cloud.mov", MediaKind::video),
        fixtureItem("Still reading.mp4", MediaKind::video),        fixtureItem("Transcribed folder", MediaKind::folder, true)};
    // The indexes below, and the selected and inactive sets at the end, follow the order of the
    // list above. New items belong at its end, or all of these have to move with them.
    items[0].fileSize = 2'400'000;
    items[0].pixelSize = PixelSize{1600, 1000};
    items[2].hasTranscript = true;
    items[2].tagBadge = FileTagBadge{{"Harbour", "Interviews"}, 2};
    items[3].hasTranscript = items[3].hasPartialTranscript = true;
    // This item also has a picture in the source below, so the card shows a thumbnail and the
    // cloud state together.
    items[5].availability = FileAvailabilityState::cloudOnly(std::nullopt);
    items[6].metadataState = MetadataLoadState::enriching;
    items[7].isTranscriptionEnabledDirectory = items[7].isVisualSearchEnabledDirectory = true;
    auto source = std::make_unique<FixtureThumbnails>();
    // The keys must match the item names exactly. An item named neither here nor in broken stays
    // loading, as "Long interview.mov" does.
    source->finals["Harbour at dusk.jpg"] = picture({480, 300}, QColor(0x3A, 0x7B, 0xD5), QColor(0xF2, 0xC1, 0x8D));
    source->finals["Cover.png"] = picture({300, 300}, QColor(0x8A, 0x4F, 0xC8), QColor(0xF4, 0x9A, 0x7A));
    source->finals["Sunrise over the bay.jpg"] = picture({480, 270}, QColor(0xF7, 0xB2, 0x67), QColor(0xF2, 0x70, 0x59));
    source->finals["In the cloud.mov"] = picture({480, 270}, QColor(0x55, 0x6B, 0x8D), QColor(0xB8, 0xC6, 0xDB));
    source->broken = {"Damaged scan.png"};
    // Cards 3 and 4 are selected and 4 is also inactive, so the two looks of a selection stand in
    // the same sheet.
    return std::make_unique<CardSheet>(bucket, std::move(items), std::set<int>{3, 4}, std::set<int>{4}, std::move(source));
}

// The sum follows paintEvent(): 212 by 232 is a card of 200 by 220 with its gap of 12, and the
// last 12 closes the edge. Eight cards in four columns make two lines, 860 by 476 in all.
const ViewGalleryEntry kGridCards("browser.grid.card",
                                  "Grid cards: ready, placeholder, loading, selected, selected in an inactive window, "
                                  "cloud-only, enriching, a folder with intelligence badges",
                                  QSize(4 * 212 + 12, 2 * 232 + 12),
                                  [](ViewFixture&) { return cardStates(ThumbnailSizeBucket::grid); });
// The same sum for the smaller card: 136 by 128 and the gap, which gives 604 by 292. A change to
// the card size or the gap has to be made here as well.
const ViewGalleryEntry kStripCards("browser.strip.card",
                                   "Gallery strip cards: ready, placeholder, loading, selected, selected in an inactive "
                                   "window, cloud-only, enriching, a folder with intelligence badges",
                                   QSize(4 * 148 + 12, 2 * 140 + 12),
                                   [](ViewFixture&) { return cardStates(ThumbnailSizeBucket::galleryStrip); });

}  // namespace browser_cards_command

TOVRIN_DEV_COMMAND("browser cards",
                   "Shows --folder DIR's cards (--bucket grid|galleryStrip) in an icon-mode list offscreen with the real "
                   "thumbnail service and runs --scroll-script FILE.json (an array of steps: {\"scrollBy\": px} or "
                   "{\"scrollTo\": px} or {\"scrollToRow\": n}, \"advanceMs\" of the fake clock (16), \"settle\": true to "
                   "wait for the service); prints per step the rows with a controller, loads shown, service calls "
                   "started, answers applied and answers dropped as stale; --out FILE.png draws the list at the end",
                   {}, browser_cards_command::cardsCommand);

}  // namespace tovrin::dev
