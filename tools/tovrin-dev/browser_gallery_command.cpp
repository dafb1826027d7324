// `tovrin-dev browser gallery --folder DIR [--select NAME] [--width W --height H] [--out FILE.png]`:
// the gallery over a real folder offscreen, once the preview's still image
// has loaded: what it shows and where the picture came from. Also the
// gallery's views for `ui shot`.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <fstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace fs = std::filesystem;

// Makes the folder current before asking the listing for it, then runs events until the load is
// finished. A wait that gives up becomes an error, so callers go on only with a finished load.
void loadFolder(AppStateAreas& state, const fs::path& folder) {
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    if (!awaitCondition([&] { return loaded.isFinished(); })) throw CommandError("the folder did not load: " + folder.string());
}

// Compares the whole display name and takes the first match. It looks through the filtered items,
// so the folder must be loaded first and an item the filter hides counts as missing. The set of
// selected ids and the single selected id are both set, to keep the two in agreement.
void select(AppStateAreas& state, const std::string& name) {
    for (const FileItem& item : state.browserListing().filteredItems()) {
        if (item.displayName != name) continue;
        state.browserSelection().setSelectedItemIDs({item.id});
        state.browserSelection().setSelectedItemID(item.id);
        return;
    }
    throw CommandError("no item named \"" + name + "\" in " + state.locationsDestination().currentFolder().string());
}

// Shows the gallery and waits until the preview has what it will show.
void settle(BrowserGalleryWidget& gallery) {
    // Pending gallery updates go through before the loading flag is read; otherwise a load not yet
    // begun could pass for one that has ended. The second flush takes in what the load changed.
    gallery.flush();
    GalleryPreviewPaneWidget& pane = *gallery.previewPane();
    // The result of the wait is not used: if it gives up, the caller describes or draws the
    // gallery as it stands.
    awaitCondition([&] { return !pane.imageLoad().isLoading(); });
    gallery.flush();
}

// Reads the settled pane and changes nothing, so it belongs after settle.
Json describe(BrowserGalleryWidget& gallery) {
    GalleryPreviewPaneWidget& pane = *gallery.previewPane();
    GalleryPreviewImageLoad& load = pane.imageLoad();
    Json out = {{"folder", pane.appState().locationsDestination().currentFolder().string()},
                {"paneWidth", pane.paneState().paneWidth()}};
    const auto& item = pane.item();
    // With no selection the answer ends here and has no "name", "detail" or "thumbnail" keys.
    // Below this point the item can be dereferenced.
    if (!item) {
        out["selected"] = nullptr;
        out["media"] = {{"kind", "empty"}, {"title", "No Selection"}};
        return out;
    }
    out["selected"] = item->displayName;
    Json media = {{"kind", galleryPreviewMediaName(pane.shownMedia())}};
    if (pane.shownMedia() == GalleryPreviewMedia::image) {
        // The preview image is dereferenced only under the image kind; the other kinds need not
        // have one.
        const QImage& image = *pane.paneState().previewImage();
        const auto source = load.shownSource();
        // Exact means a final picture, from the cache or newly made. A provisional one from the
        // cache gives "exact": false here but "cached": true further down.
        media["exact"] = source == GalleryPreviewImageLoad::Source::cachedFinal ||
                         source == GalleryPreviewImageLoad::Source::generated;
        media["width"] = image.width();
        media["height"] = image.height();
    } else if (pane.shownMedia() == GalleryPreviewMedia::symbol) {
        media["symbol"] = galleryKindSymbol(item->mediaKind).symbol;
        media["colorRole"] = galleryKindSymbol(item->mediaKind).colorRole;
    }
    out["media"] = media;
    out["name"] = item->displayName;
    out["detail"] = galleryPreviewDetailText(*item);
    const auto key = galleryThumbnailRequestKey(item);
    // "generated" tells whether a generation was requested, which is a separate question from
    // where the shown picture came from. An item without a request key prints null as its key.
    out["thumbnail"] = {{"key", key ? Json(key->cacheName()) : Json(nullptr)},
                        {"source", galleryPreviewImageSourceName(load.shownSource())},
                        {"generated", load.generationsRequested() > 0},
                        {"cached", load.shownSource() == GalleryPreviewImageLoad::Source::cachedFinal ||
                                       load.shownSource() == GalleryPreviewImageLoad::Source::cachedProvisional}};
    return out;
}

// Checks its arguments before any application or window exists, so a wrong call ends early.
int galleryCommand(Arguments& a) {
    const fs::path folder = fs::absolute(a.required("folder"));
    std::error_code error;
    // The overload with an error code returns false where the other would throw, so a missing or
    // unreadable folder gets the message here.
    if (!fs::is_directory(folder, error)) throw CommandError("no such folder: " + folder.string());
    const std::int64_t width = a.optionalInt("width").value_or(900);
    const std::int64_t height = a.optionalInt("height").value_or(640);
    // The limits themselves are allowed: a width of 200 passes, 199 does not. The check also makes
    // the later casts to int lossless.
    if (width < 200 || width > 8000 || height < 240 || height > 8000)
        throw CommandError("--width must be 200 to 8000 and --height 240 to 8000", 2);

    // Has to come before the application is made, because Qt chooses its platform plugin at that
    // point.
    preferOffscreenWithoutDisplay();
    // The order of these locals matters on the way out: the gallery goes first, then the state it
    // refers to, and the application last, as widgets must not outlive it.
    const auto app = makeFixedLookApplication();
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    loadFolder(state, folder);
    // Selecting before the gallery is built makes it open with the item already chosen.
    if (const auto name = a.value("select")) select(state, *name);

    BrowserGalleryWidget gallery(state);
    gallery.resize(int(width), int(height));
    gallery.show();
    settle(gallery);
    // The picture is written before the JSON, so a failed write prints no description.
    if (const auto out = a.value("out"))
        if (!renderToPng(gallery, gallery.size(), QString::fromStdString(*out))) throw CommandError("could not write " + *out);
    printJson(describe(gallery));
    return 0;
}

TOVRIN_DEV_COMMAND("browser gallery",
                   "The gallery over --folder DIR offscreen once the preview has loaded: the selected item "
                   "(--select NAME), the media shown, the name and detail lines and where the picture came from; "
                   "[--width W --height H] [--out FILE.png]",
                   {}, galleryCommand);

// ---- The views for ui shot

// A picture worth looking at: a sky, a hill and a sun.
QImage landscape(QSize size) {
    // A new QImage holds undefined pixels; the sky fill over the whole rectangle below sets each
    // of them.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    sky.setColorAt(1, QColor(0xF2, 0xC1, 0x8D));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xFF, 0xE0, 0x8A));
    painter.setPen(Qt::NoPen);
    // For 1600 by 1000 the sun sits at (1120, 350) with a radius of 120.
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.height() * 0.12, size.height() * 0.12);
    painter.setBrush(QColor(0x2E, 0x6B, 0x3A));
    // The hill is an ellipse centred below the lower edge. For 1600 by 1000 the centre is (480,
    // 1100) and the vertical radius 500, so its top shows at y = 600, clear of the sun, which ends
    // at 470.
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.7, size.height() * 0.5);
    return image;
}

// A state over a fixture folder: a picture, a recording and a note.
AppStateAreas& galleryState(ViewFixture& fixture, const char* selected) {
    // Made in the fixture and not as a local, because the returned reference and the widgets built
    // on it are used after this function returns.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const fs::path folder = temporary.folder.path() / "Field Trip";
    fs::create_directories(folder);
    // The three files must exist before loadFolder below, which lists the folder.
    landscape(QSize(1600, 1000)).save(QString::fromStdString((folder / "Harbour at dusk.jpg").string()), "JPEG", 90);
    // Only zero bytes under a .wav name, with no sound header. That is enough for a view that
    // shows the symbol of the kind. The temporary stream closes at the end of the statement, so
    // the bytes are on disk before the listing.
    std::ofstream(folder / "Room tone.wav") << std::string(4096, '\0');
    std::ofstream(folder / "Notes.txt") << "Bring the long lens.";
    loadFolder(state, folder);
    // A null name leaves the selection empty, which the empty view uses.
    if (selected) select(state, selected);
    return state;
}

// Returns the gallery already shown and settled, so the picture has had its chance to load before
// the shot. The size matches the one the entries below give.
std::unique_ptr<QWidget> galleryView(AppStateAreas& state) {
    auto gallery = std::make_unique<BrowserGalleryWidget>(state);
    gallery->resize(820, 620);
    gallery->show();
    settle(*gallery);
    return gallery;
}

// This constant is built before main, when there is no application yet. The widgets are therefore
// made inside the function, once a view is asked for.
const ViewGalleryEntry kImage("browser.gallery.image", "The gallery previewing a picture above the folder's strip",
                              QSize(820, 620), [](ViewFixture& fixture) {
                                  return galleryView(galleryState(fixture, "Harbour at dusk.jpg"));
                              });

const ViewGalleryEntry kSymbol("browser.gallery.symbol", "The gallery previewing a recording: its kind's symbol",
                               QSize(820, 620), [](ViewFixture& fixture) {
                                   return galleryView(galleryState(fixture, "Room tone.wav"));
                               });

const ViewGalleryEntry kEmpty("browser.gallery.empty", "The gallery with nothing selected: No Selection",
                              QSize(820, 620), [](ViewFixture& fixture) { return galleryView(galleryState(fixture, nullptr)); });

const ViewGalleryEntry kReduceTransparency(
    "browser.gallery.reduce-transparency", "The gallery previewing a picture with reduce transparency: an opaque backdrop",
    QSize(820, 620), [](ViewFixture& fixture) {
        // The modifier needs a root above the gallery, hence the extra widget. It is attached
        // before the gallery is built and added. The modifier and its appearance source are given
        // the holder as parent, which ties their life to it.
        auto holder = std::make_unique<QWidget>();
        TovrinAppearanceSettings appearance;
        appearance.reduceTransparency = true;
        new TovrinDesignRootModifier(holder.get(), new TovrinFixedAppearanceSource(appearance, holder.get()));
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the gallery a child of the holder, which then deletes it. Without
        // release the unique_ptr would delete it as well.
        layout->addWidget(galleryView(galleryState(fixture, "Harbour at dusk.jpg")).release());
        return holder;
    });

}  // namespace
