// The inspector: `inspector sections --state FILE.json` prints what the
// inspector shows for a described selection (the form is in
// Tovrin/appstate/inspector_sections_description.cpp), and the ui shot
// gallery's inspector and cloud badge views over fixture states.
#include "command_registry.h"

#include "tests/support/inspector_scene.h"

#include "Tovrin/appstate/appstate.h"
#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"
#include "Tovrin/browserui/cloud_availability_badge_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLocale>
#include <QPromise>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

TOVRIN_DEV_COMMAND("inspector sections",
                   "The inspector's sections and computed rows for a described selection (--state FILE.json "
                   "[--locale en_US])",
                   {}, [](Arguments& a) {
                       const Json fixture = readJsonFile(a.required("state"));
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
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) throw CommandError(path + ": no such file or folder", 1);
    const bool directory = std::filesystem::is_directory(status);
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    const MediaClassification kind = classifyMediaKind(absolute.string(), std::nullopt, directory);
    FileItem item = FileItem::placeholder(absolute, absolute.filename().string(), directory, kind.kind, false, kind.renderer);
    if (!directory) {
        const auto size = std::filesystem::file_size(absolute, error);
        if (!error) item.fileSize = static_cast<std::int64_t>(size);
    }
    const QDateTime modified = QFileInfo(QString::fromStdString(absolute.string())).lastModified();
    if (modified.isValid())
        item.modifiedDate = FileItem::Time{} + std::chrono::milliseconds(modified.toMSecsSinceEpoch());
    InspectorRealItem real{item, {}, false};
    if (!directory) {
        real.typeFacts = FileTypeFacts::inspect(absolute, kind.kind, std::nullopt);
        real.sidecarExists = QFileInfo::exists(QString::fromStdString(transcriptSidecarPath(absolute).string()));
    }
    return real;
}

TOVRIN_DEV_COMMAND("inspector rows",
                   "The inspector's content blocks (rows as label/value/identifier, buttons with their enabled flags) "
                   "for a described selection (--state FILE.json [--item PATH] [--locale en_US] "
                   "[--action copy-path|reveal|transcribe|exclude|toggle ID|manage]: the calls it makes)",
                   {}, [](Arguments& a) {
                       const Json fixture = readJsonFile(a.required("state"));
                       const QLocale locale(QString::fromStdString(a.value("locale").value_or("en_US")));
                       std::optional<InspectorRealItem> real;
                       if (const auto path = a.value("item")) real = realItem(*path);
                       try {
                           if (const auto action = a.value("action")) {
                               static const std::set<std::string> kActions{"copy-path", "reveal", "transcribe",
                                                                           "exclude", "toggle", "manage"};
                               if (!kActions.contains(*action))
                                   throw CommandError("--action takes copy-path|reveal|transcribe|exclude|toggle ID|manage", 2);
                               std::string argument;
                               if (*action == "toggle") {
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

std::optional<DocumentOutline> documentOutlineOf(const std::string& path) {
    const std::string extension = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
    if (extension == "pdf") {
        PdfOpenError why{};
        const auto pdf = PdfDocumentFile::open(path, &why);
        if (!pdf) throw CommandError(path + ": " + pdfOpenErrorName(why), 1);
        return DocumentOutlineBuilder::fromPDF(*pdf);
    }
    const TextDocumentLoad load = LoadedTextDocument::read(path, DocumentRenderer::nativeText);
    if (!load) throw CommandError(path + ": " + load.failure().description(), 1);
    const QString text = load.document().text();
    if (extension == "html" || extension == "htm") return DocumentOutlineBuilder::fromHTML(text);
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
    auto view = std::make_unique<InspectorView>(*scene.state, TovrinColorRole::content);
    return view;
}

QFuture<std::optional<DocumentOutline>> readyChapters() {
    QPromise<std::optional<DocumentOutline>> promise;
    promise.start();
    promise.addResult(DocumentOutline({{"Arrival", 1, DocumentOutline::MediaTime{0}, 0},
                                       {"The harbour master", 1, DocumentOutline::MediaTime{11.96}, 1},
                                       {"Leaving", 1, DocumentOutline::MediaTime{30}, 2}},
                                      std::nullopt));
    promise.finish();
    return promise.future();
}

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
        scene.state->setMediaChapterLoad([](const std::filesystem::path&) { return readyChapters(); });
        scene.select({"Opening.mov"});
        scene.state->setViewerMode(ViewerMode::video);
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
                                    scene.select({"Opening.mov", "Room tone.wav", "Cover.png", "Outtakes"});
                                    return inspectorOver(scene);
                                });

const ViewGalleryEntry kDocumentPages(
    "inspector.document-pages", "A document in the viewer with 12 pages and no headings: Info, Pages, Viewer",
    QSize(320, 720), [](ViewFixture& fixture) {
        auto& scene = fixture.make<test::InspectorScene>();
        scene.select({"Notes.md"});
        scene.state->setViewerMode(ViewerMode::document);
        scene.state->setDocumentOutline(DocumentOutline({}, 12));
        return inspectorOver(scene);
    });

const ViewGalleryEntry kWatchSummary("inspector.watch-summary", "A Moment Watch with no Moment selected: its summary",
                                     QSize(320, 520), [](ViewFixture& fixture) {
                                         auto& scene = fixture.make<test::InspectorScene>();
                                         scene.showWatch(sceneMoments(scene), MomentWatchExactSummary{4, 3, 2});
                                         return inspectorOver(scene);
                                     });

const ViewGalleryEntry kWatchMoment("inspector.watch-moment",
                                    "One Moment of a watch selected: its details and actions, then why it matched",
                                    QSize(320, 720), [](ViewFixture& fixture) {
                                        auto& scene = fixture.make<test::InspectorScene>();
                                        scene.showWatch(sceneMoments(scene), MomentWatchExactSummary{4, 3, 2});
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
        const Uuid interview = Uuid::random();
        scene.state->setFolderTagSummaries({{interview, "Interview", 3, 2},
                                            {Uuid::random(), "Harbour Life", 1, 0},
                                            {Uuid::random(), "B-roll", 2, 1}});
        scene.state->setBrowserTagFilter({interview});
        auto host = std::make_unique<QWidget>();
        tovrinBackground(host.get(), TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(14, 0, 14, 0);
        column->addWidget(new InspectorTagsSection(*scene.state));
        column->addStretch(1);
        return host;
    });

std::unique_ptr<QWidget> badgeOver(FileAvailabilityState state) {
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::mediaVideo);
    auto* badge = new CloudAvailabilityBadgeView(11, 6, 20, host.get());
    badge->update(state);
    badge->move(8, 8);
    return host;
}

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
