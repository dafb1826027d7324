// The document viewer's main view in the ui shot gallery, each over a
// fixture made at run time (text, PDFs checked and shown, locked and
// damaged PDFs, failures and notices, the cloud and retrieval states, find,
// an occluding pane, the quick preview), and `document pdf-check`: the time-
// limited PDF check on one file.
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/markdown_render_fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentviewer/document_quick_preview.h"
#include "Tovrin/documentviewer/pdf_check_race.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_quick_preview_window.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/documentviewer/web_engine_preparation.h"
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"

#include <QElapsedTimer>
#include <QFile>

#include <fstream>
#include <future>
#include <set>
#include <iostream>

namespace document_viewer_shots {

// Inside: the tool is built in unity batches.
using namespace tovrin;
using namespace tovrin::dev;

// A fixed selection and what the viewer writes back.
class FixtureHost final : public DocumentViewerHost {
public:
    // Empty means nothing is selected. The toolbar's empty shot relies on that: no item makes
    // canMoveToTrash answer false and fileTypeFacts fall back to MediaKind::other.
    std::optional<FileItem> item;
    // Read in two places, by the view through viewerRetrievalState and by retrievalOverlay when it
    // fills the overlay, so setting this one field puts both in the same state.
    std::optional<ViewerRetrievalState> retrieval;
    // documentFind hands this out by reference, so a gallery entry that drives host.find is
    // driving the very session the view shows.
    DocumentFindSession find;
    ViewerMode mode = ViewerMode::document;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return retrieval; }
    DocumentFindSession& documentFind() override { return find; }
    // The media kind comes from the selected item, whatever url is asked about. With a single file
    // per fixture the two agree; a fixture with several files would need to look the url up.
    FileTypeFacts fileTypeFacts(const std::filesystem::path& url) const override {
        return FileTypeFacts::inferred(url, item ? item->mediaKind : MediaKind::other, std::nullopt, std::nullopt);
    }
    // This setter and the three calls after it drop what the view reports. No shot here reads an
    // outline, reading statistics or a followed link back from the host.
    void setDocumentOutline(std::optional<DocumentOutline>) override {}
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats>) override {}
    void performDocumentLinkAction(const QUrl&, const std::filesystem::path&) override {}
    ViewerMode viewerMode() const override { return mode; }
    // Holds the set of renderers shown Raw, not one flag, so switching JSON to Raw leaves the
    // other renderers as they were. fileViewer fills the set before the view is made.
    DocumentRawRenderers raw;
    bool showsRawDocument(DocumentRenderer renderer) const override { return raw.showsRaw(renderer); }
    void setShowsRawDocument(bool shows, DocumentRenderer renderer) override { raw.set(shows, renderer); }
    // One fixed application for every path, so the open button looks the same whatever is
    // installed on the machine that takes the shot.
    std::vector<Application> applicationsAbleToOpen(const std::filesystem::path&) const override {
        return {{"org.gnome.texteditor", "Text Editor"}};
    }
    bool canMoveToTrash(CullingSource) const override { return item.has_value(); }
    // Stays set once given: the getter is const and nothing in the host clears it after the view
    // has read it.
    std::optional<DocumentAnchorRequest> anchor;
    std::optional<DocumentAnchorRequest> documentAnchorRequest() const override { return anchor; }

    // Kind and renderer come out of one classification, so they cannot disagree. This is a plain
    // assignment that notifies nobody, which is why the fixtures select before settledViewer makes
    // the view.
    void select(const std::filesystem::path& path) {
        const auto classified = classifyMediaKind(path.native(), std::nullopt, false);
        item = FileItem::placeholder(path, path.filename().string(), false, classified.kind, false, classified.renderer);
    }
};

// The view keeps using the host, and the host's item points into the folder, so a ViewerFixture
// has to outlive its view. Members go in reverse order: the host first, then the folder with its
// files.
struct ViewerFixture {
    test::TempFolder folder;
    FixtureHost host;
};

// The overlay is made without a parent, so whoever receives the pointer has to take ownership of
// it.
QWidget* retrievalOverlay(const DocumentContentChoice& choice, const FixtureHost& host) {
    auto* overlay = new ViewerCloudRetrievalOverlay;
    // With no retrieval state the overlay is returned without content instead of reading an empty
    // optional. The null QImage means no picture is supplied.
    if (host.retrieval) overlay->setContent(*host.retrieval, choice.fileName, QImage());
    return overlay;
}

// The view on screen (off screen), settled: every read back, a web page loaded.
std::unique_ptr<QWidget> settledViewer(ViewFixture& fixture, ViewerFixture& viewer,
                                       const std::function<void(DocumentViewerView&)>& before = {},
                                       DocumentViewerView::Services services = {}) {
    // Done before the view is constructed, because the view may ask for a web page as soon as it
    // is shown.
    prepareIsolatedWebEngine();
    // The page and overlay factories replace whatever the caller passed in. Other services, such
    // as the launcher and parse function from markdownOpening, go through untouched.
    services.makeWebPage = makeIsolatedWebPage;
    // The viewer is captured by reference and its retrieval state is read when the view asks for
    // an overlay, not now. The reference has to stay valid as long as the view does.
    services.makeRetrievalOverlay = [&viewer](const DocumentContentChoice& choice) {
        return retrievalOverlay(choice, viewer.host);
    };
    auto view = std::make_unique<DocumentViewerView>(viewer.host, std::move(services));
    // Has to be set before show(): the widget then goes through its normal show and layout without
    // a window appearing on the desktop.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    // The same 760 by 520 as kViewerSize, which is declared further down. Entries that register
    // another size, such as the toolbar shots, also settle at this one.
    view->resize(760, 520);
    // Runs on a finished view that has not been shown, for settings that must be in place before
    // the first show.
    if (before) before(*view);
    view->show();
    QElapsedTimer timer;
    // One time budget covers both the wait for the controller and the wait for a web load, since
    // the timer is not restarted between them. Running out of time raises no error: the view is
    // returned in the state it has reached.
    timer.start();
    while (view->controller().isBusy() && timer.elapsed() < test::eventWaitMs()) tovrin::dev::awaitEvents(10);
    // A web preview draws after its load ends (the open is then no longer current).
    if (view->controller().contentChoice().kind == DocumentContentChoice::Kind::web && !view->controller().lockedPDF() &&
        !view->controller().webFailure()) {
        while (view->controller().openTimeline().current() && timer.elapsed() < test::eventWaitMs()) tovrin::dev::awaitEvents(10);
        // A fixed 400 ms on a restarted timer, so a slow load does not eat into the time left for
        // drawing. Locked PDFs and web failures skip this, having no page to wait for.
        for (timer.restart(); timer.elapsed() < 400;) tovrin::dev::awaitEvents(10);
    }
    (void)fixture;
    return view;
}

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before the path is returned. Binary mode keeps newlines and zero bytes as given, which the JSON,
// CSV and tar fixtures need.
std::filesystem::path writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// Three paragraphs split by blank lines. The word "river" occurs exactly twice, in the first and
// second, and the find shot searches for it; an edit here changes that shot's match count.
const char* const kProse =
    "The river bends east below the old mill, where the road meets the water.\n\n"
    "Downstream the banks widen into meadows; the river slows and the light turns green.\n\n"
    "A second bridge crosses at the ford, and from there the road climbs to the village.\n";

// Takes the fixture through a fixed order: make the file, select it, adjust the host, then open
// the view. Both later hooks may be left empty and are then skipped.
std::unique_ptr<QWidget> viewerOn(ViewFixture& fixture,
                                  const std::function<std::filesystem::path(const std::filesystem::path& folder)>& make,
                                  const std::function<void(ViewerFixture&)>& prepare = {},
                                  const std::function<void(DocumentViewerView&)>& before = {}) {
    // Owned by the gallery's fixture and not by this function, so the host and the folder are
    // still there after the view has been returned.
    auto& viewer = fixture.make<ViewerFixture>();
    viewer.host.select(make(viewer.folder.path()));
    // Comes after the selection because the hooks read host.item->url, and before the view opens
    // so that its first read already sees the adjusted host.
    if (prepare) prepare(viewer);
    return settledViewer(fixture, viewer, before);
}

const QSize kViewerSize(760, 520);

const ViewGalleryEntry kText("document.viewer.text", "The document viewer showing a plain text file", kViewerSize,
                             [](ViewFixture& fixture) {
                                 return viewerOn(fixture, [](const auto& folder) {
                                     return writeText(folder / "River notes.txt", kProse);
                                 });
                             });

const ViewGalleryEntry kPdf("document.viewer.pdf", "The document viewer showing a checked two-page PDF with bookmarks",
                            kViewerSize, [](ViewFixture& fixture) {
                                return viewerOn(fixture, [](const auto& folder) {
                                    // Bookmarks name their page counting from zero: "First" goes
                                    // to page 0, the alpha page, and "Second" to page 1, the last
                                    // of the two.
                                    return test::writePdf(folder / "Two pages.pdf", {"alpha: the first page",
                                                                                      "bravo: the second page"},
                                                          {{"First", 0}, {"Second", 1}});
                                });
                            });

const ViewGalleryEntry kPdfLocked("document.viewer.pdf-locked", "A password-protected PDF: the notice, no PDF view",
                                  kViewerSize, [](ViewFixture& fixture) {
                                      return viewerOn(fixture, [](const auto& folder) {
                                          // The unprotected file is only the source for the
                                          // encryption. It stays beside the locked one in the
                                          // folder, but the viewer is never pointed at it.
                                          const auto plain = test::writePdf(folder / "plain.pdf", {"secret"});
                                          const auto locked = test::encryptPdf(plain, folder / "Locked.pdf");
                                          // Stops the entry instead of falling back to the plain
                                          // file, which would yield a shot of an ordinary PDF
                                          // under the locked name.
                                          if (!locked) throw CommandError("qpdf is needed for this fixture");
                                          return *locked;
                                      });
                                  });

const ViewGalleryEntry kPdfDamaged("document.viewer.pdf-damaged", "A PDF cut short: Document Preview Failed",
                                   kViewerSize, [](ViewFixture& fixture) {
                                       return viewerOn(fixture, [](const auto& folder) {
                                           const auto whole = test::writePdf(folder / "whole.pdf", {"a", "b"});
                                           // A PDF keeps its cross-reference table and trailer at
                                           // its end, so a copy cut short loses them while the
                                           // start still looks like a PDF.
                                           return test::truncateCopy(whole, folder / "Damaged.pdf", 0.4);
                                       });
                                   });

const ViewGalleryEntry kFailure("document.viewer.failure", "A text file over the size limit: the failure view",
                                kViewerSize, [](ViewFixture& fixture) {
                                    return viewerOn(fixture, [](const auto& folder) {
                                        // The single byte is there to create the file: resize_file
                                        // works on an existing file and throws when there is none.
                                        const auto file = writeText(folder / "Huge log.txt", "x");
                                        // One byte past the limit is the smallest size that counts
                                        // as over it, and using the constant keeps the fixture
                                        // right if the limit changes.
                                        std::filesystem::resize_file(file, kTextDocumentSizeLimit + 1);  // sparse
                                        return file;
                                    });
                                });

const ViewGalleryEntry kUnsupported("document.viewer.unsupported",
                                    "A file Tovrin does not render: the notice with its action row", kViewerSize,
                                    [](ViewFixture& fixture) {
                                        return viewerOn(fixture, [](const auto& folder) {
                                            // Built with a count because a string literal would
                                            // end at its first zero byte; this way all 512 zeros
                                            // reach the file.
                                            return writeText(folder / "Backup.tar", std::string(512, '\0'));
                                        });
                                    });

const ViewGalleryEntry kAddress("document.viewer.address", "A .url file: the address notice with its address line",
                                kViewerSize, [](ViewFixture& fixture) {
                                    return viewerOn(fixture, [](const auto& folder) {
                                        return writeText(folder / "Project site.url",
                                                         "[InternetShortcut]\nURL=https://example.com/project\n");
                                    });
                                });

const ViewGalleryEntry kCloud("document.viewer.cloud", "A text file only in the cloud: the cloud notice", kViewerSize,
                              [](ViewFixture& fixture) {
                                  // Must be in place before viewerOn opens the file. The rule
                                  // looks at the extension alone, so the empty .pages file counts
                                  // as cloud-only although it is on disk. Being made before the
                                  // viewer, the override also lasts longer than the viewer.
                                  fixture.make<CloudPlaceholder::ScopedOverride>(
                                      [](const std::filesystem::path& path) { return path.extension() == ".pages"; });
                                  return viewerOn(fixture, [](const auto& folder) {
                                      return writeText(folder / "Chapter one.pages", "");
                                  });
                              });

const ViewGalleryEntry kRetrieving("document.viewer.retrieving", "A cloud file being fetched: the retrieval overlay",
                                   kViewerSize, [](ViewFixture& fixture) {
                                       return viewerOn(
                                           fixture,
                                           [](const auto& folder) { return writeText(folder / "Minutes.txt", kProse); },
                                           [](ViewerFixture& viewer) {
                                               // host.item can be read without a check because
                                               // viewerOn has selected the file before this hook
                                               // runs. The file itself is complete on disk; the
                                               // fetching state comes from the host alone.
                                               viewer.host.retrieval =
                                                   ViewerRetrievalState::retrieving(viewer.host.item->url, std::nullopt);
                                           });
                                   });

// The viewer over a text file, with `after` run on the shown view and the
// events it posts run out.
std::unique_ptr<QWidget> textViewer(ViewFixture& fixture, const std::function<void(DocumentViewerView&, FixtureHost&)>& after) {
    // Unlike viewerOn, which adjusts things before the view opens, this changes a view that has
    // already settled, as a user would with the file open.
    auto& viewer = fixture.make<ViewerFixture>();
    viewer.host.select(writeText(viewer.folder.path() / "River notes.txt", kProse));
    auto view = settledViewer(fixture, viewer);
    // The cast holds because settledViewer constructs a DocumentViewerView and nothing else; its
    // return type is wider than the object.
    after(static_cast<DocumentViewerView&>(*view), viewer.host);
    QElapsedTimer timer;
    // Waits a fixed 300 ms, since `after` may change anything and gives no common signal for being
    // done.
    for (timer.start(); timer.elapsed() < 300;) tovrin::dev::awaitEvents(10);
    return view;
}

const ViewGalleryEntry kFind("document.viewer.find", "The document viewer with its find bar over a text file",
                             kViewerSize, [](ViewFixture& fixture) {
                                 // The order matters: present the bar, set the query, let the
                                 // search end, then step. The step then works on the finished
                                 // matches, the two places where kProse says "river".
                                 return textViewer(fixture, [](DocumentViewerView&, FixtureHost& host) {
                                     host.find.present();
                                     host.find.setQuery("river");
                                     QElapsedTimer timer;
                                     timer.start();
                                     while (host.find.isSearching() && timer.elapsed() < test::eventWaitMs()) tovrin::dev::awaitEvents(10);
                                     host.find.step(false);
                                 });
                             });

const ViewGalleryEntry kOccluded("document.viewer.occluded",
                                 "The document viewer under a 280-wide leading pane: the content column inset, the "
                                 "toolbar row across the whole width",
                                 kViewerSize, [](ViewFixture& fixture) {
                                     return textViewer(fixture, [](DocumentViewerView& view, FixtureHost&) {
                                         // Of the 760 width, 280 is covered on the leading side,
                                         // which leaves 480 for the content column while the
                                         // toolbar row keeps all 760.
                                         view.setContentOcclusion({280, 0});
                                     });
                                 });

const ViewGalleryEntry kQuickPreview("document.quick-preview", "The quick preview window of a text file",
                                     QSize(420, 420), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                         // No settling loop here: the content is read on this
                                         // thread before the window is returned. The folder
                                         // belongs to the fixture, so the file stays on disk for
                                         // as long as the window may be in use.
                                         auto& folder = fixture.make<test::TempFolder>();
                                         const auto file = writeText(folder / "River notes.txt", kProse);
                                         auto window = std::make_unique<DocumentQuickPreviewWindow>(
                                             std::make_shared<TaskLauncher>(1), nullptr);
                                         window->setContent(DocumentQuickPreviewContent::read(file));
                                         return window;
                                     });

// Runs the race the viewer uses, but drives it from a plain loop: start it, turn the event loop
// until the callback has stored a result, then print that result as JSON.
int pdfCheckCommand(Arguments& a) {
    const std::string file = a.positional(1, "document pdf-check FILE [--limit-seconds S]")[0];
    // Without the option the viewer's own limit applies, converted to seconds as a double so that
    // it goes through the same range check and conversion as a typed value.
    const double limitSeconds = a.optionalDouble("limit-seconds").value_or(
        std::chrono::duration<double>(PdfCheckRace::kLimit).count());
    // Written as !(x > 0) so that NaN is refused too; x <= 0 would let it through. Exactly 3600 is
    // still accepted.
    if (!(limitSeconds > 0) || limitSeconds > 3600) throw CommandError("--limit-seconds needs 0 to 3600 seconds", 2);
    const std::filesystem::path path(file);
    std::error_code error;
    // The error_code form does not throw: a path that cannot be examined is reported in the same
    // way as a missing file.
    if (!std::filesystem::exists(path, error)) throw CommandError("no file at " + file);
    // The limit timer and the waiting loop below both need Qt's event loop, so the application
    // object has to exist before the race starts.
    ensureCoreApplication();
    auto launcher = std::make_shared<TaskLauncher>(1);
    QElapsedTimer clock;
    clock.start();
    // A plain optional, without a lock, shared by the callback and the loop. That works only while
    // the callback arrives on this thread, from inside awaitEvents.
    std::optional<PdfCheckResult> result;
    // Stop is never requested from here: the race ends by a result or by the limit. The source
    // stays in scope until the loop is over.
    std::stop_source stop;
    // The limit becomes whole milliseconds with the fraction cut off: 2.5 seconds gives 2500, and
    // the largest accepted value gives 3,600,000.
    PdfCheckRace::start({launcher, makeEventLoopDelayTimer(),
                         std::chrono::milliseconds(static_cast<std::int64_t>(limitSeconds * 1000)), {}},
                        path, stop.get_token(), [&](PdfCheckResult r) { result = std::move(r); });
    while (!result) tovrin::dev::awaitEvents(10);
    // Measured from before the start to the end of the loop, so it includes delivering the result
    // and the last turn of the loop, not the check alone.
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    // The path's native bytes are decoded and written again as UTF-8, so a file name in other
    // bytes still gives valid JSON text.
    Json out = {{"file", QFile::decodeName(QByteArray::fromStdString(path.native())).toStdString()},
                {"state", rawValue(result->opening.state)},
                {"limitDecided", result->limitDecided},
                {"limitSeconds", limitSeconds},
                {"elapsedSeconds", elapsed}};
    // The three outline keys appear only when the check produced an outline. A reader of this JSON
    // has to treat them as optional, and a pageCount that is present may still be null.
    if (result->opening.outline) {
        out["outlineEntries"] = result->opening.outline->entries.size();
        out["outlineLimit"] = DocumentOutlineBuilder::kMaxPdfEntries;
        out["pageCount"] = result->opening.outline->pageCount ? Json(*result->opening.outline->pageCount) : Json(nullptr);
    }
    printJson(out);
    // std::_Exit does not flush the C++ streams, so without this the JSON could be lost on the
    // path just below.
    std::cout.flush();
    // A hung opener keeps its worker: leave without waiting for it.
    if (result->limitDecided) std::_Exit(0);
    return 0;
}

// ---- Presentation: the notice banner, the fallbacks, a table, Raw

// Holds the whole render of a long Markdown file until the fixture goes.
struct WholeRenderHold {
    // Has to stay above `released`, whose initializer takes the future from it. The shared future
    // lets several parses wait on one release, and once it is set, later waits return at once.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};
// Ties the release to a lifetime: destroying this object is what lets the held parse continue,
// however the fixture comes to its end.
struct WholeRenderRelease {
    explicit WholeRenderRelease(std::shared_ptr<WholeRenderHold> held) : hold(std::move(held)) {}
    // A copy would release the same promise a second time; set_value then throws, and inside a
    // destructor that ends the program. Declaring this also leaves the type without a move
    // constructor.
    WholeRenderRelease(const WholeRenderRelease&) = delete;
    std::shared_ptr<WholeRenderHold> hold;
    ~WholeRenderRelease() { hold->release.set_value(); }
};

// Freezes the viewer between its two stages: the short opening is parsed and shown while the parse
// of the whole file is held back. Lifetimes carry the design. The release goes first, then the
// viewer, the hold and the launcher; joining the workers before the release would wait forever.
std::unique_ptr<QWidget> markdownOpening(ViewFixture& fixture) {
    constexpr qsizetype kSize = 2 * 1024 * 1024;
    // Two workers, because one may sit blocked in the held parse while the other is still needed
    // for the opening.
    auto launcher = fixture.share<TaskLauncher>(2);  // made first: it joins last
    auto hold = fixture.share<WholeRenderHold>();
    DocumentViewerView::Services services;
    services.launcher = launcher;
    services.controller.markdownOperations.parse = [hold](QStringView source) {
        // Tells the whole file from its opening by length alone. longMarkdown therefore has to
        // return at least kSize, 2,097,152 UTF-16 units; a shorter text would not be held and the
        // final rendering would take the opening's place.
        if (source.size() >= kSize) hold->released.wait();
        return MarkdownDocument::parse(source);
    };
    auto& viewer = fixture.make<ViewerFixture>();
    fixture.make<WholeRenderRelease>(hold);  // goes first
    viewer.host.select(writeText(viewer.folder.path() / "Field guide.md", test::longMarkdown(kSize).toStdString()));
    auto view = settledViewer(fixture, viewer, {}, std::move(services));
    auto& shown = static_cast<DocumentViewerView&>(*view);
    QElapsedTimer timer;
    timer.start();
    while (!shown.controller().isShowingMarkdownBeginning() && timer.elapsed() < test::eventWaitMs()) tovrin::dev::awaitEvents(10);
    // Here a timeout is an error, unlike in settledViewer: a shot without the opening would show a
    // different state under this entry's name.
    if (!shown.controller().isShowingMarkdownBeginning()) throw CommandError("the opening did not land");
    for (timer.restart(); timer.elapsed() < 200;) tovrin::dev::awaitEvents(10);
    return view;
}

const ViewGalleryEntry kMarkdownOpeningViewer("document.viewer.markdown-opening",
                                              "A 2 MiB Markdown file: its opening under the rendering notice",
                                              kViewerSize, markdownOpening);

// The file-making lambda captures name and text by reference, which holds because viewerOn calls
// it before returning. An empty `raw` leaves every renderer in its Rendered mode.
std::unique_ptr<QWidget> fileViewer(ViewFixture& fixture, const char* name, const std::string& text,
                                    std::set<DocumentRenderer> raw = {}) {
    return viewerOn(
        fixture, [&](const auto& folder) { return writeText(folder / name, text); },
        [raw](ViewerFixture& viewer) { viewer.host.raw.renderers = raw; });
}

const ViewGalleryEntry kJsonFallback("document.viewer.json-fallback",
                                     "Invalid JSON shown exactly as written under its notice", kViewerSize,
                                     [](ViewFixture& fixture) {
                                         // The doubled comma after 14 is the one thing that makes
                                         // this invalid. Tidying it away would turn the shot into
                                         // an ordinary JSON rendering.
                                         return fileViewer(fixture, "settings.json",
                                                           "{\n  \"theme\": \"dark\",\n  \"sizes\": [12, 14,, 18]\n}\n");
                                     });

const ViewGalleryEntry kJsonLinesFallback(
    "document.viewer.jsonl-fallback", "JSON Lines with one bad line, shown exactly as written under its notice",
    kViewerSize, [](ViewFixture& fixture) {
        // Only the second line is bad, with its key `at` unquoted. The good lines on either side
        // show that one bad line sends the whole file to the fallback.
        return fileViewer(fixture, "events.ndjson",
                          "{\"event\": \"open\", \"at\": 1}\n{\"event\": \"seek\", at: 2}\n"
                          "{\"event\": \"close\", \"at\": 3}\n");
    });

const ViewGalleryEntry kXmlFallback("document.viewer.xml-fallback",
                                    "XML declaring an entity, shown exactly as written under its notice", kViewerSize,
                                    [](ViewFixture& fixture) {
                                        // The text is well-formed XML and &owner; is declared, so
                                        // the fallback is owed to the declaration itself and not
                                        // to a syntax error.
                                        return fileViewer(fixture, "feed.xml",
                                                          "<?xml version=\"1.0\"?>\n<!DOCTYPE feed [\n"
                                                          "  <!ENTITY owner \"River Press\">\n]>\n"
                                                          "<feed>\n  <title>&owner; news</title>\n</feed>\n");
                                    });

const ViewGalleryEntry kCsvTable("document.viewer.csv-table",
                                 "A semicolon-separated CSV file drawn as a table, with its Delimiter menu",
                                 kViewerSize, [](ViewFixture& fixture) {
                                     // A header and four rows, each with three semicolons and so
                                     // four columns. No field holds a comma, which leaves the
                                     // semicolon as the clear delimiter.
                                     return fileViewer(fixture, "Rivers.csv",
                                                       "Name;Length (km);Source;Mouth\n"
                                                       "Severn;354;Plynlimon;Bristol Channel\n"
                                                       "Thames;346;Thames Head;North Sea\n"
                                                       "Trent;298;Biddulph Moor;Humber\n"
                                                       "Wye;250;Plynlimon;Severn\n");
                                 });

const ViewGalleryEntry kRawMode("document.viewer.raw-mode", "A JSON file shown Raw: its text exactly as written",
                                kViewerSize, [](ViewFixture& fixture) {
                                    // Written on one line so that Raw is easy to tell from a
                                    // formatted rendering. The renderer in the set has to be the
                                    // one select() finds for a .json name, or the Raw choice would
                                    // not apply to this file.
                                    return fileViewer(fixture, "package.json",
                                                      "{\"name\":\"river-notes\",\"version\":\"1.2.0\","
                                                      "\"keywords\":[\"maps\",\"rivers\"]}\n",
                                                      {DocumentRenderer::nativeJSON});
                                });

// ---- The toolbar, the section capsule and the launch confirmation

const QSize kToolbarShotSize(760, 160);

const ViewGalleryEntry kToolbar("document.toolbar",
                                "The toolbar with a JSON file selected: Back, previous/next, the name, Rendered/Raw, "
                                "open, Show in File Manager, Move to Trash",
                                kToolbarShotSize, [](ViewFixture& fixture) {
                                    return fileViewer(fixture, "package.json", "{\"name\": \"river-notes\"}\n");
                                });

const ViewGalleryEntry kToolbarEmpty("document.toolbar.empty",
                                     "The toolbar with nothing selected: Back and a disabled Move to Trash",
                                     kToolbarShotSize, [](ViewFixture& fixture) {
                                         // select() is deliberately not called. The item stays
                                         // empty, canMoveToTrash answers false, and the folder is
                                         // made but holds no file.
                                         auto& viewer = fixture.make<ViewerFixture>();
                                         return settledViewer(fixture, viewer);
                                     });

const ViewGalleryEntry kToolbarScript("document.toolbar.script",
                                      "The toolbar with a shell script selected: no open button",
                                      kToolbarShotSize, [](ViewFixture& fixture) {
                                          // FixtureHost offers Text Editor for any path, so the
                                          // missing open button is the view's own decision about
                                          // scripts and not an empty application list.
                                          return fileViewer(fixture, "install.sh", "#!/bin/sh\necho installing\n");
                                      });

const ViewGalleryEntry kToolbarNarrow("document.toolbar.narrow",
                                      "A narrow toolbar: the icon-only back button once the name has given way",
                                      QSize(310, 160), [](ViewFixture& fixture) {
                                          // The name has to be too long for a 310-wide toolbar; a
                                          // short one would fit and the back button would have no
                                          // reason to shrink.
                                          return fileViewer(fixture, "Field notes from the lower river, spring.txt",
                                                            kProse);
                                      });

const ViewGalleryEntry kAnchorMissing(
    "document.viewer.anchor-missing", "A link to a section the Markdown document does not have: the capsule",
    kViewerSize, [](ViewFixture& fixture) {
        return viewerOn(
            fixture,
            [](const auto& folder) {
                // The two headings are "Getting Started" and "Crossing". Neither may match the
                // anchor requested below, or the view would scroll to it instead of showing the
                // capsule.
                return writeText(folder / "Guide.md", "# Getting Started\n\nFollow the river to the mill.\n\n"
                                                      "# Crossing\n\nThe ford is shallow in summer.\n");
            },
            [](ViewerFixture& viewer) {
                // Carries the selected file's own url, so the request belongs to the document
                // being opened, and it is set before the view exists so that the first load
                // already finds it.
                viewer.host.anchor = DocumentAnchorRequest{1, viewer.host.item->url, "missing"};
            });
    });

const ViewGalleryEntry kConfirmLaunch("document.confirm-launch",
                                      "The confirmation before a shell script goes to another application",
                                      QSize(520, 200), [](ViewFixture&) {
                                          // Dereferenced without a check, which relies on
                                          // runsWhenOpened being a kind that asks for
                                          // confirmation. The path serves as text only: no file is
                                          // made there.
                                          const auto [title, message] = *fileLaunchConfirmation(
                                              "/tmp/install.sh", FileLaunchKind::runsWhenOpened, "Text Editor");
                                          const PendingLaunch pending{"/tmp/install.sh",
                                                                      "org.gnome.TextEditor.desktop", title, message};
                                          // Made without a parent, so the unique_ptr is the
                                          // dialog's only owner. Nothing is launched; the pending
                                          // launch only fills in the dialog.
                                          return std::unique_ptr<QWidget>(
                                              DocumentViewerView::makeLaunchConfirmation(pending, nullptr));
                                      });

}  // namespace document_viewer_shots

// The help text spells out the default of 10 seconds and the cap of 2,000 entries by hand, while
// the command reads PdfCheckRace::kLimit and DocumentOutlineBuilder::kMaxPdfEntries. Change either
// constant and this text has to follow.
TOVRIN_DEV_COMMAND("document pdf-check",
                   "Check FILE as the document viewer does before showing a PDF, raced against --limit-seconds S "
                   "(10): prints the opening state (notPDF, ready, locked, damaged), whether the limit decided, the "
                   "outline entry count (at most 2,000), the page count and the elapsed time",
                   {}, document_viewer_shots::pdfCheckCommand);
