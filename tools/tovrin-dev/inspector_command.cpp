// The inspector: `inspector sections --state FILE.json` prints what the
// inspector shows for a described selection (the form is in
// Tovrin/appstate/inspector_sections_description.cpp), and the ui shot
// gallery's inspector and cloud badge views over fixture states.
#include "command_registry.h"

#include "tests/support/inspector_scene.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"
#include "Tovrin/browserui/cloud_availability_badge_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLocale>
#include <QPromise>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Reads the description and the locale outside the try, so trouble with the file itself keeps its
// own message. JSON that can be read but does not decode as an inspector description is turned
// into a CommandError with a prefix that says so.
TOVRIN_DEV_COMMAND("inspector sections",
                   "The inspector's sections and computed rows for a described selection (--state FILE.json "
                   "[--locale en_US])",
                   {}, [](Arguments& a) {
                       const Json fixture = readJsonFile(a.required("state"));
                       // The default is a fixed locale and not the machine's own, so the same
                       // description prints the same dates and numbers wherever the command runs.
                       const QLocale locale(QString::fromStdString(a.value("locale").value_or("en_US")));
                       try {
                           printJson(describeInspectorFixture(fixture, locale));
                       } catch (const json::DecodingError& error) {
                           throw CommandError(std::string("invalid inspector description: ") + error.what());
                       }
                       return 0;
                   });

// A real file in place of the described focus.
InspectorRealItem realItem(const std::string& path) {
    // The error_code form of status reports trouble without throwing. It follows symbolic links,
    // so a link to a folder counts as a folder and a dangling link is refused as missing.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) throw CommandError(path + ": no such file or folder", 1);
    const bool directory = std::filesystem::is_directory(status);
    // Makes the path absolute and tidies it as text: "clips/../Opening.mov" run from /work becomes
    // /work/Opening.mov. Symbolic links are not resolved, so the name shown is the one that was
    // asked for and not that of the link's target.
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    const MediaClassification kind = classifyMediaKind(absolute.string(), std::nullopt, directory);
    FileItem item = FileItem::placeholder(absolute, absolute.filename().string(), directory, kind.kind, false, kind.renderer);
    if (!directory) {
        // If the size cannot be read, fileSize stays unset instead of becoming 0, which would pass
        // for an empty file.
        const auto size = std::filesystem::file_size(absolute, error);
        if (!error) item.fileSize = static_cast<std::int64_t>(size);
    }
    const QDateTime modified = QFileInfo(QString::fromStdString(absolute.string())).lastModified();
    // Qt returns an invalid date when it has no modification time, and the item then keeps none.
    // The milliseconds since the Unix epoch are added to the zero point of FileItem::Time, so this
    // relies on that clock counting from the same epoch.
    if (modified.isValid())
        item.modifiedDate = FileItem::Time{} + std::chrono::milliseconds(modified.toMSecsSinceEpoch());
    // The item is copied here. Facts found later must be written to real.item, as a change to the
    // local item would no longer reach the result. A folder is returned just like this, with empty
    // type facts and no sidecar.
    InspectorRealItem real{item, {}, false};
    if (!directory) {
        // The listing's enrichment gives the pixel size and duration the rows show.
        if (isTimeBased(kind.kind)) {
            try {
                // Both fields are set after the call has returned, so a file that makes it throw
                // keeps neither a half-read size nor a half-read duration.
                const MediaMetadata media = FileCatalogService::mediaMetadata(absolute, kind.kind, std::nullopt);
                real.item.pixelSize = media.pixelSize;
                real.item.durationSeconds = media.durationSeconds;
            } catch (const std::exception&) {
                // An unreadable file keeps its name-only rows.
            }
        }
        // Placed after the try and outside the time-based test, so a video whose metadata could
        // not be read and a plain text file both still get their type facts and the sidecar check.
        real.typeFacts = FileTypeFacts::inspect(absolute, kind.kind, std::nullopt);
        real.sidecarExists = QFileInfo::exists(QString::fromStdString(transcriptSidecarPath(absolute).string()));
    }
    return real;
}

// Prints the content blocks, or with --action the calls that one of their actions makes. Both
// routes take the same description, locale and optional real file, so an action can be tried on
// the same state whose rows were printed before.
TOVRIN_DEV_COMMAND("inspector rows",
                   "The inspector's content blocks (rows as label/value/identifier, buttons with their enabled flags) "
                   "for a described selection (--state FILE.json [--item PATH] [--locale en_US] "
                   "[--action copy-path|reveal|transcribe|exclude|toggle ID|manage]: the calls it makes)",
                   {}, [](Arguments& a) {
                       const Json fixture = readJsonFile(a.required("state"));
                       const QLocale locale(QString::fromStdString(a.value("locale").value_or("en_US")));
                       std::optional<InspectorRealItem> real;
                       // The real file is looked up before the description is decoded, so a wrong
                       // path is reported first. Without --item, real stays empty and the focus in
                       // the description is used.
                       if (const auto path = a.value("item")) real = realItem(*path);
                       try {
                           if (const auto action = a.value("action")) {
                               static const std::set<std::string> kActions{"copy-path", "reveal", "transcribe",
                                                                           "exclude", "toggle", "manage"};
                               // Checked here so that a mistyped name is answered with the list of
                               // names. The CommandErrors thrown inside this try are not decoding
                               // errors, so they pass the catch below with their own message and
                               // code.
                               if (!kActions.contains(*action))
                                   throw CommandError("--action takes copy-path|reveal|transcribe|exclude|toggle ID|manage", 2);
                               std::string argument;
                               if (*action == "toggle") {
                                   // In "--action toggle ID" the option takes the word toggle and
                                   // the ID is left as a positional word, of which there must be
                                   // exactly one. The other actions are passed an empty argument.
                                   if (a.positional().size() != 1) throw CommandError("usage: --action toggle ID", 2);
                                   argument = a.positional()[0];
                               }
                               printJson(describeInspectorAction(fixture, locale, real, *action, argument));
                           } else {
                               printJson(describeInspectorContents(fixture, locale, real));
                           }
                       } catch (const json::DecodingError& error) {
                           throw CommandError(std::string("invalid inspector description: ") + error.what());
                       }
                       return 0;
                   });

// Chooses the reader by the file's extension and not by its content. A PDF is opened as a
// document; everything else is loaded as text and then read as HTML or as Markdown. A file that
// cannot be opened ends the command with its path and the reason.
std::optional<DocumentOutline> documentOutlineOf(const std::string& path) {
    // suffix() is the part after the last dot, lowered here so that the case does not matter:
    // "Guide.v2.PDF" gives "pdf", and a name without a dot gives an empty string.
    const std::string extension = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
    if (extension == "pdf") {
        PdfOpenError why{};
        const auto pdf = PdfDocumentFile::open(path, &why);
        if (!pdf) throw CommandError(path + ": " + pdfOpenErrorName(why), 1);
        return DocumentOutlineBuilder::fromPDF(*pdf);
    }
    // HTML and Markdown go through the same loader, with the native text renderer named outright,
    // because what is needed here is the source text and not a rendered page.
    const TextDocumentLoad load = LoadedTextDocument::read(path, DocumentRenderer::nativeText);
    if (!load) throw CommandError(path + ": " + load.failure().description(), 1);
    const QString text = load.document().text();
    if (extension == "html" || extension == "htm") return DocumentOutlineBuilder::fromHTML(text);
    // Markdown is the fallback: "Notes.md", "Notes.txt" and a file without an extension all end up
    // here.
    return DocumentOutlineBuilder::fromMarkdown(MarkdownDocument::parse(text));
}

TOVRIN_DEV_COMMAND("inspector viewer",
                   "The inspector's viewer rows, outline, pages and chapters (current entry, indents, identifiers) for "
                   "a described viewer (--state FILE.json [--document PATH] [--locale en_US]); --document reads a "
                   "Markdown, HTML or PDF file's outline and page count",
                   {}, [](Arguments& a) {
                       const Json fixture = readJsonFile(a.required("state"));
                       const QLocale locale(QString::fromStdString(a.value("locale").value_or("en_US")));
                       std::optional<DocumentOutline> document;
                       // Read ahead of the try, so a missing or damaged document is reported in
                       // its own words and not as an invalid description. Without the option the
                       // outline stays empty and describeInspectorViewer is told so.
                       if (const auto path = a.value("document")) document = documentOutlineOf(*path);
                       try {
                           printJson(describeInspectorViewer(fixture, locale, document));
                       } catch (const json::DecodingError& error) {
                           throw CommandError(std::string("invalid inspector description: ") + error.what());
                       }
                       return 0;
                   });

// ---- Gallery ----------------------------------------------------------------

std::unique_ptr<QWidget> inspectorOver(test::InspectorScene& scene) {
    // The view is built on a reference to the scene's state, so the scene has to outlive it. That
    // is why the callers make the scene in the fixture and not as a local of their lambda.
    auto view = std::make_unique<InspectorView>(*scene.state, TovrinColorRole::content);
    return view;
}

QFuture<std::optional<DocumentOutline>> readyChapters() {
    // Builds a future that already holds its result, so the chapters are there as soon as they are
    // asked for and the shot does not depend on a file being read. The three entries start at 0,
    // 11.96 and 30 seconds.
    QPromise<std::optional<DocumentOutline>> promise;
    promise.start();
    promise.addResult(DocumentOutline({{"Arrival", 1, DocumentOutline::MediaTime{0}, 0},
                                       {"The harbour master", 1, DocumentOutline::MediaTime{11.96}, 1},
                                       {"Leaving", 1, DocumentOutline::MediaTime{30}, 2}},
                                      std::nullopt));
    // Must run before promise goes out of scope: a QPromise destroyed unfinished cancels its
    // future. The result itself lives on in the state the two share, so the returned future stays
    // valid after the promise is gone.
    promise.finish();
    return promise.future();
}

// The three Moments the watch entries below share. The first two lie in the same file and the
// third in another, so selecting 0 and 1 gives two Moments of one video.
std::vector<MomentMatch> sceneMoments(const test::InspectorScene& scene) {
    return {test::sceneMoment(scene.file("Opening.mov"), 65, 3725, {"the harbour at dawn", "boats coming in"}),
            test::sceneMoment(scene.file("Opening.mov"), 4000, 4003.5, {"harbour master"}),
            test::sceneMoment(scene.file("Harbour walk.mp4"), 12, 14.2, {"interview"}, true)};
}

const ViewGalleryEntry kNothingSelected(
    "inspector.nothing-selected", "The inspector with nothing selected: the folder's tags, Info, Folder Intelligence, Output",
    QSize(320, 640), [](ViewFixture& fixture) { return inspectorOver(fixture.make<test::InspectorScene>()); });

const ViewGalleryEntry kFileVideo(
    "inspector.file.video", "One video open in the viewer: Info, Transcription, Chapters (current one marked), Playback",
    QSize(320, 720), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        // Set before the selection and the viewer mode, so a chapter load that either of them sets
        // off already finds the fixture's chapters and does not look into the file.
        scene.state->viewers().setMediaChapterLoad([](const std::filesystem::path&) { return readyChapters(); });
        scene.select({"Opening.mov"});
        scene.state->browserPresentation().setViewerMode(ViewerMode::video);
        return inspectorOver(scene);
    });

const ViewGalleryEntry kFolder("inspector.folder", "One folder selected: Info, Folder Intelligence, Output",
                               QSize(320, 560), [](ViewFixture& fixture) {
                                   auto& scene = fixture.make<test::InspectorScene>();
                                   scene.select({"Outtakes"});
                                   return inspectorOver(scene);
                               });

const ViewGalleryEntry kSeveral("inspector.several", "Four items selected, one a folder: Info with the size summary, Transcription",
                                QSize(320, 560), [](ViewFixture& fixture) {
                                    auto& scene = fixture.make<test::InspectorScene>();
                                    // Mixes a video, a sound, a picture and a folder, so the
                                    // summary has files of several kinds and a folder to count
                                    // apart from them.
                                    scene.select({"Opening.mov", "Room tone.wav", "Cover.png", "Outtakes"});
                                    return inspectorOver(scene);
                                });

const ViewGalleryEntry kDocumentPages(
    "inspector.document-pages", "A document in the viewer with 12 pages and no headings: Info, Pages, Viewer",
    QSize(320, 720), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        scene.select({"Notes.md"});
        scene.state->browserPresentation().setViewerMode(ViewerMode::document);
        // No entries but a page count of 12, the case in which the pages are listed because there
        // are no headings to show. The outline is set by hand, so it does not depend on what
        // Notes.md contains.
        scene.state->viewers().setDocumentOutline(DocumentOutline({}, 12));
        return inspectorOver(scene);
    });

const ViewGalleryEntry kWatchSummary("inspector.watch-summary", "A Moment Watch with no Moment selected: its summary",
                                     QSize(320, 520), [](ViewFixture& fixture) {
                                         auto& scene = fixture.make<test::InspectorScene>();
                                         // The summary is given outright and not counted from the
                                         // three Moments, so changing sceneMoments does not change
                                         // it. The two entries after this one pass the same
                                         // numbers.
                                         scene.showWatch(sceneMoments(scene), MomentWatchExactSummary{4, 3, 2});
                                         return inspectorOver(scene);
                                     });

const ViewGalleryEntry kWatchMoment("inspector.watch-moment",
                                    "One Moment of a watch selected: its details and actions, then why it matched",
                                    QSize(320, 720), [](ViewFixture& fixture) {
                                        auto& scene = fixture.make<test::InspectorScene>();
                                        scene.showWatch(sceneMoments(scene), MomentWatchExactSummary{4, 3, 2});
                                        // The watch has to be shown first: the index refers to the
                                        // Moments handed over in the line above, and 0 is the
                                        // first of them.
                                        scene.selectMoments({0});
                                        return inspectorOver(scene);
                                    });

const ViewGalleryEntry kWatchMoments("inspector.watch-moments", "Two Moments of a watch selected: the totals",
                                     QSize(320, 560), [](ViewFixture& fixture) {
                                         auto& scene = fixture.make<test::InspectorScene>();
                                         scene.showWatch(sceneMoments(scene), MomentWatchExactSummary{4, 3, 2});
                                         scene.selectMoments({0, 1});
                                         return inspectorOver(scene);
                                     });

const ViewGalleryEntry kFolderTags(
    "inspector.tags.folder-summary", "The Tags section of a folder: three tags, one filtering, Moments links",
    QSize(320, 360), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto& scene = fixture.make<test::InspectorScene>();
        // This id is kept in a variable because the filter below has to name the same tag again.
        // Nothing refers back to the other two tags, so they get their ids on the spot.
        const Uuid interview = Uuid::random();
        scene.state->tags().setFolderTagSummaries({{interview, "Interview", 3, 2},
                                            {Uuid::random(), "Harbour Life", 1, 0},
                                            {Uuid::random(), "B-roll", 2, 1}});
        // The filter holds the id of the first summary, which makes Interview the one tag shown as
        // filtering.
        scene.state->tags().setBrowserTagFilter({interview});
        auto host = std::make_unique<QWidget>();
        tovrinBackground(host.get(), TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(14, 0, 14, 0);
        // Created without a parent: adding it to the layout makes it a child of host, which then
        // deletes it.
        column->addWidget(new InspectorTagsSection(*scene.state));
        // The stretch takes up the height that is left, so the section keeps its own height at the
        // top and is not pulled over the whole pane.
        column->addStretch(1);
        return host;
    });

// ---- One section each --------------------------------------------------------

// The section titled `title` holding `content`, on the pane's background.
std::unique_ptr<QWidget> sectionOver(test::InspectorScene& scene, const char* title, InspectorSectionFlag flag,
                                     QWidget* content) {
    // Takes over content: the section view receives it, the layout makes that view a child of
    // host, and the caller owns host. A content widget therefore belongs to one call and must not
    // be deleted by whoever made it. The scene is not taken over and has to outlive the result.
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(14, 8, 14, 8);
    column->addWidget(new InspectorSectionView(QString::fromUtf8(title), scene.state->window(), flag, content));
    column->addStretch(1);
    return host;
}

InspectorActionCalls& sceneCalls(ViewFixture& fixture, test::InspectorScene& scene) {
    // Made in the fixture because the content widgets are handed a reference to it and would be
    // left with a dangling one if it were a local here. A call makes a new object, so two widgets
    // that should share one have to be given the same reference.
    return fixture.make<InspectorStateActionCalls>(*scene.state);
}

FileItem sceneItem(test::InspectorScene& scene, const std::string& name) {
    // Prefers the entry from the scene's listing, which carries the facts the listing holds, and
    // matches the name exactly, capitals included. The item is returned by value, so the callers
    // below can overwrite its fields without touching the listing.
    for (const FileItem& item : scene.state->browserListing().folderSnapshot().items)
        if (item.displayName == name) return item;
    // Reached when the listing has no such name. The placeholder is a file of kind other without a
    // type to go by, even if the name stands for a folder, so an entry that relies on a folder
    // needs that folder in the listing.
    return FileItem::placeholder(scene.file(name), name, false, MediaKind::other, false, std::nullopt);
}

const ViewGalleryEntry kSectionFileInfo(
    "inspector.section.file-info", "Info of one video: name, kind, format, codecs, path, date, size, resolution, duration",
    QSize(320, 320), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        // A copy whose measured fields are overwritten below, so the rows show fixed values
        // whatever the small fixture file really holds. The 3725 seconds are 1 hour, 2 minutes and
        // 5 seconds, which fills the hours, minutes and seconds of a duration.
        FileItem item = sceneItem(scene, "Opening.mov");
        item.pixelSize = PixelSize{1920, 1080};
        item.durationSeconds = 3725;
        item.availability = FileAvailabilityState::local();
        // The facts are inferred and not read by inspecting the file, and the codecs are then
        // filled in by hand, so the row appears without a real video behind it.
        FileTypeFacts facts = FileTypeFacts::inferred(item.url, MediaKind::video, std::nullopt, std::nullopt);
        facts.videoCodecs = {"H.264"};
        facts.audioCodecs = {"AAC"};
        return sectionOver(scene, "Info", InspectorSectionFlag::info,
                           inspectorContentWidget(fileInfoContent(item, std::nullopt, facts, {}), sceneCalls(fixture, scene)));
    });

const ViewGalleryEntry kSectionTranscription(
    "inspector.section.transcription",
    "Transcription of a video in an automatic folder: status, Transcribe Once, the exclusion button, the note",
    QSize(320, 220), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        TranscriptionCoordinator& coordinator = scene.state->transcription();
        // The folder and the status key below both go through resolvedPath. A temporary folder can
        // be reached through a symbolic link, and the unresolved spelling would then be a
        // different key for the same place.
        coordinator.setEnabledDirectories({resolvedPath(scene.folder())});
        TranscriptSummary summary;
        summary.segmentCount = 42;
        summary.language = "en-US";
        coordinator.setStatusByPath({{resolvedPath(scene.file("Opening.mov")), TranscriptStatus::transcribed(summary)}});
        // Kept in the fixture because the controls take it by reference and are still alive after
        // this lambda has returned.
        auto& launcher = fixture.make<TaskLauncher>(1);
        return sectionOver(scene, "Transcription", InspectorSectionFlag::intelligence,
                           new InspectorTranscriptionControls(*scene.state, sceneItem(scene, "Opening.mov"),
                                                              sceneCalls(fixture, scene), launcher));
    });

const ViewGalleryEntry kSectionUnreadableTranscript(
    "inspector.section.transcription.unreadable",
    "Transcription of a video whose sidecar cannot be read: the status, Re-transcribe and the reason with its code",
    QSize(320, 300), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        // Writes "Opening.mov.transcript.json" beside the video, cut off after the comma. The text
        // is 20 characters long, so a parser runs out at column 21, the place the message below
        // names. The status is set by hand as well, so the shot does not wait for the file to be
        // read.
        std::ofstream(scene.file("Opening.mov").string() + ".transcript.json") << "{\"schemaVersion\": 4,";
        scene.state->transcription().setStatusByPath(
            {{resolvedPath(scene.file("Opening.mov")),
              TranscriptStatus::unreadable("parse error at line 1, column 21: syntax error while parsing object key - "
                                           "unexpected end of input; expected string literal.")}});
        auto& launcher = fixture.make<TaskLauncher>(1);
        return sectionOver(scene, "Transcription", InspectorSectionFlag::intelligence,
                           new InspectorTranscriptionControls(*scene.state, sceneItem(scene, "Opening.mov"),
                                                              sceneCalls(fixture, scene), launcher));
    });

const ViewGalleryEntry kSectionFolderIntelligence(
    "inspector.section.folder-intelligence",
    "Folder Intelligence: transcription on, Visual Search unreachable, a manage-only capability, the manage button",
    QSize(320, 240), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        // Three rows for three cases: one on and available, one off and offline, and one that is
        // on but can only be managed. The differing actions are what give the rows different
        // controls.
        const std::vector<InspectorFolderIntelligenceCapability> capabilities{
            {"transcription", "Transcription", "waveform", true, LibraryDirectoryAvailability::available,
             InspectorCapabilityAction::transcription, true},
            {"visual-search", "Visual Search", "photo.badge.magnifyingglass", false, LibraryDirectoryAvailability::offline,
             InspectorCapabilityAction::visualSearch, false},
            {"transcript-embedding", "Transcript Embedding", "sparkles", true, LibraryDirectoryAvailability::available,
             InspectorCapabilityAction::manageOnly, false}};
        QWidget* content =
            inspectorContentWidget(folderIntelligenceControls(capabilities, scene.folder()), sceneCalls(fixture, scene));
        // Needs the layout that inspectorContentWidget put on the widget, so it has to come after
        // that call; on a widget without a layout, layout() is null and this line would crash.
        content->layout()->setSpacing(10);
        return sectionOver(scene, "Folder Intelligence", InspectorSectionFlag::intelligence, content);
    });

const ViewGalleryEntry kSectionCurrentFolder(
    "inspector.section.current-folder", "Info of the current folder: caption, name, items, path, the two buttons",
    QSize(320, 200), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        // The count comes from the scene's own listing and not from a number written here, so it
        // follows the fixture folder when files are added to it.
        return sectionOver(
            scene, "Info", InspectorSectionFlag::info,
            inspectorContentWidget(
                currentFolderInfo(scene.folder(), scene.state->browserListing().folderSnapshot().items.size()),
                sceneCalls(fixture, scene)));
    });

const ViewGalleryEntry kSectionSelectionSummary(
    "inspector.section.selection-summary",
    "Info of four items, one a folder and one unmeasured: counts, Known File Size, the active item and its buttons",
    QSize(320, 320), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        std::vector<FileItem> items{sceneItem(scene, "Opening.mov"), sceneItem(scene, "Room tone.wav"),
                                    sceneItem(scene, "Cover.png"), sceneItem(scene, "Outtakes")};
        // The sizes are fixed by hand so the sum does not depend on the fixture files. This one
        // and the picture's come to 1,252,400,000 bytes.
        items[0].fileSize = 1'250'000'000;
        // Clears whatever size the listing had found, which makes this the unmeasured item: it
        // still counts as a file but has no size to add.
        items[1].fileSize.reset();
        items[2].fileSize = 2'400'000;
        // Has to follow the edits above, since the totals are worked out from the items as they
        // are now. The folder count relies on Outtakes being in the listing: the fallback in
        // sceneItem would turn it into a file.
        const SelectionSizeTotals totals = selectionTotals(items);
        // The leading 4 is the length of items written out by hand, so it has to change with the
        // list. The first item is passed as the active one.
        return sectionOver(scene, "Info", InspectorSectionFlag::info,
                           inspectorContentWidget(selectionSummary(4, totals.files, totals.folders, viewableCount(items),
                                                                   totals, items[0], QLocale()),
                                                  sceneCalls(fixture, scene)));
    });

const ViewGalleryEntry kSectionViewer(
    "inspector.section.viewer", "Playback of a video at 01:15, rate 0.5x, volume 80%, muted", QSize(320, 180),
    [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        scene.select({"Opening.mov"});
        scene.state->browserPresentation().setViewerMode(ViewerMode::video);
        const auto& video = scene.state->viewers().videoViewerState();
        // 75 seconds is the 01:15 of the description. The position, volume, mute and rate are set
        // on the state itself, so the rows can be drawn without a video playing.
        video->seek(75);
        video->setVolume(0.8f);
        video->setMuted(true);
        video->setPlaybackRate(0.5f);
        return sectionOver(scene, "Playback", InspectorSectionFlag::viewer,
                           new InspectorViewerRows(*scene.state, sceneItem(scene, "Opening.mov"), fixture.make<Binder>()));
    });

const ViewGalleryEntry kSectionOutline(
    "inspector.section.outline", "Outline of a document: two levels, the current section emphasised", QSize(320, 220),
    [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        scene.select({"Notes.md"});
        scene.state->browserPresentation().setViewerMode(ViewerMode::document);
        // Names the same anchor as the second entry below. The list follows the document's current
        // section, so that row is the one emphasised; an anchor that matches none of the entries
        // would leave the shot without its point.
        scene.state->viewers().setDocumentOutlineCurrent(DocumentOutline::Anchor{"arrival"});
        // The levels go 1, 2, 2, 3, 1, so the indents grow and then fall back, and the long
        // heading shows what becomes of a title wider than the pane. The last number counts the
        // entries from 0 in document order.
        std::vector<DocumentOutline::Entry> entries{{"Harbour notes", 1, DocumentOutline::Anchor{"harbour-notes"}, 0},
                                                    {"Arrival", 2, DocumentOutline::Anchor{"arrival"}, 1},
                                                    {"The harbour master", 2, DocumentOutline::Anchor{"master"}, 2},
                                                    {"A very long heading that does not fit the pane at all", 3,
                                                     DocumentOutline::Anchor{"long"}, 3},
                                                    {"Leaving", 1, DocumentOutline::Anchor{"leaving"}, 4}};
        return sectionOver(scene, "Outline", InspectorSectionFlag::outline,
                           new InspectorOutlineList(*scene.state, entries, InspectorOutlineList::Follow::documentCurrent,
                                                    fixture.make<Binder>(), sceneCalls(fixture, scene)));
    });

const ViewGalleryEntry kSectionPages("inspector.section.pages", "Pages of a 5,000-page document, rows made as they scroll in",
                                     QSize(320, 320), [](ViewFixture& fixture) {
                                         auto& scene = fixture.make<test::InspectorScene>();
                                         // The list is given just the number of pages, and no
                                         // document stands behind it. At a height of 320 only a
                                         // small part of 5,000 rows fits, which is what makes the
                                         // number a fair trial of rows made on scrolling.
                                         return sectionOver(scene, "Pages", InspectorSectionFlag::pages,
                                                            new InspectorPageList(5000, sceneCalls(fixture, scene)));
                                     });

std::unique_ptr<QWidget> badgeOver(FileAvailabilityState state) {
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::mediaVideo);
    // host is given as the parent, so it deletes the badge, and no layout is involved. The badge
    // therefore keeps its own size, and its place has to be set with move.
    auto* badge = new CloudAvailabilityBadgeView(11, 6, 20, host.get());
    // Passing a state picks the badge's own update and not the one of QWidget, which merely asks
    // for a repaint. Without this call the badge would not know what to show.
    badge->update(state);
    badge->move(8, 8);
    return host;
}

// The badge is drawn from a state built on the spot, so no file and no cloud service is needed.
// The two entries after this one differ in that state alone.
const ViewGalleryEntry kBadgeCloud("cloud-badge.cloudOnly", "The cloud badge of a file only in the cloud", QSize(96, 72),
                                   [](ViewFixture&) {
                                       return badgeOver(FileAvailabilityState::cloudOnly(
                                           CloudProviderIdentity::named("Nextcloud")));
                                   });
const ViewGalleryEntry kBadgeRetrieving("cloud-badge.retrieving", "The cloud badge of a file being retrieved",
                                        QSize(96, 72), [](ViewFixture&) {
                                            return badgeOver(FileAvailabilityState::retrieving(std::nullopt));
                                        });
const ViewGalleryEntry kBadgeUnavailable(
    "cloud-badge.unavailable", "The cloud badge of a file that could not be retrieved", QSize(96, 72), [](ViewFixture&) {
        return badgeOver(FileAvailabilityState::unavailable(
            FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline)));
    });

}  // namespace
