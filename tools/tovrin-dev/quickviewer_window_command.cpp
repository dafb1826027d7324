// tovrin-dev quickviewer content: what a quick viewer window shows for a
// described session, through the functions the window's widgets read; and
// the `ui shot` views of the window: "quick-viewer.image", ".document",
// ".audio", ".video", ".transcript", ".unavailable", ".file-unavailable",
// ".other" and ".locked-pdf", each over a real router and history with
// fixture files made in a folder of its own; and ".tag-sheet", the tag
// sheet a window opens for its picture, over a real tag store.
#include "command_registry.h"
#include "tag_shot_fixture.h"

#include "tests/support/app_state_services.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/quick_viewer_window_fixture.h"

#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/quickviewer/quick_viewer_presentation.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transcript_panel.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fstream>

using namespace tovrin;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace quickviewer_window_command {

// Being marked noreturn lets the lookup functions below end with a call to it and no return value
// after it. The code 2 marks a mistake in the input.
[[noreturn]] void bad(const std::string& message) { throw dev::CommandError("bad session: " + message, 2); }

// A missing key and an explicit null both give the fallback. A value of another type is refused
// instead of converted, so "kind": 3 is an error and not the text "3".
std::string stringAt(const Json& object, const char* key, const std::string& fallback) {
    if (!object.contains(key) || object.at(key).is_null()) return fallback;
    if (!object.at(key).is_string()) bad(std::string("\"") + key + "\" is not a text");
    return object.at(key).get<std::string>();
}

// Stricter than stringAt: a missing key gives the fallback, but an explicit null is refused
// because it is not a boolean.
bool boolAt(const Json& object, const char* key, bool fallback) {
    if (!object.contains(key)) return fallback;
    if (!object.at(key).is_boolean()) bad(std::string("\"") + key + "\" is not true or false");
    return object.at(key).get<bool>();
}

// Compares with the names mediaKindName gives, so the words accepted here stay the same as those
// the program prints. A new kind has to be added to this list to be accepted.
MediaKind kindNamed(const std::string& name) {
    for (MediaKind kind : {MediaKind::folder, MediaKind::image, MediaKind::video, MediaKind::audio, MediaKind::document,
                           MediaKind::other})
        if (name == mediaKindName(kind)) return kind;
    bad("unknown kind \"" + name + "\"");
}

// The session names the state alone, so the details are fixed: cloudOnly and retrieving carry no
// value, and unavailable has the reason offline.
FileAvailabilityState availabilityNamed(const std::string& name) {
    if (name == "local") return FileAvailabilityState::local();
    if (name == "unknown") return FileAvailabilityState::unknown();
    if (name == "cloudOnly") return FileAvailabilityState::cloudOnly(std::nullopt);
    if (name == "retrieving") return FileAvailabilityState::retrieving(std::nullopt);
    if (name == "unavailable")
        return FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
    bad("unknown availability \"" + name + "\"");
}

QuickViewerSession::DocumentState::Kind documentStateNamed(const std::string& name) {
    using Kind = QuickViewerSession::DocumentState::Kind;
    if (name == "idle") return Kind::idle;
    if (name == "loading") return Kind::loading;
    if (name == "loaded") return Kind::loaded;
    if (name == "failed") return Kind::failed;
    bad("unknown document state \"" + name + "\"");
}

// Fills in what goes with the kind as well: a failed state gets a message and an available one an
// empty document. The commas join two assignments into one branch, so both belong to the condition
// before them.
QuickViewerSession::TranscriptState transcriptStateNamed(const std::string& name) {
    using Kind = QuickViewerSession::TranscriptState::Kind;
    QuickViewerSession::TranscriptState state;
    if (name == "loading") state.kind = Kind::loading;
    else if (name == "unavailable") state.kind = Kind::unavailable;
    else if (name == "failed") state.kind = Kind::failed, state.message = "unreadable";
    else if (name == "available") state.kind = Kind::available, state.document = TranscriptDocument{};
    else bad("unknown transcript state \"" + name + "\"");
    return state;
}

// Checks the session and turns it into the inputs of the window's own choosing functions, then
// prints what they choose. No window is made, and the first malformed value met ends the command
// through bad().
Json describe(const Json& session) {
    if (!session.is_object()) bad("not an object");
    if (!session.contains("items") || !session.at("items").is_array()) bad("\"items\" is not a list");
    // The two lists run in parallel: each pass of the loop adds one entry to both, so an index
    // into one is valid for the other.
    std::vector<FileItem> items;
    std::vector<bool> available;
    for (const Json& entry : session.at("items")) {
        if (!entry.is_object()) bad("an item is not an object");
        const std::string name = stringAt(entry, "name", "");
        if (name.empty()) bad("an item has no \"name\"");
        // The item gets a made-up path under /fixture, so "Harbour.png" becomes
        // "/fixture/Harbour.png". Availability comes from the session and not from the disk.
        FileItem item = FileItem::placeholder("/fixture/" + name, name, false, kindNamed(stringAt(entry, "kind", "other")),
                                              boolAt(entry, "isFilePackage", false), std::nullopt);
        // A missing or empty renderer leaves the one the placeholder came with. An unknown name is
        // refused, as it would otherwise look like a document without a renderer.
        if (const std::string renderer = stringAt(entry, "renderer", ""); !renderer.empty()) {
            item.documentRenderer = documentRendererFromRaw(renderer);
            if (!item.documentRenderer) bad("unknown renderer \"" + renderer + "\"");
        }
        item.hasTranscript = boolAt(entry, "hasTranscript", false);
        items.push_back(std::move(item));
        available.push_back(boolAt(entry, "available", true));
    }
    std::size_t index = 0;
    if (session.contains("selectedIndex")) {
        // The unsigned test refuses -1 and 1.5 before the conversion, which would otherwise turn
        // them into some other index.
        if (!session.at("selectedIndex").is_number_unsigned()) bad("\"selectedIndex\" is not a count");
        index = session.at("selectedIndex").get<std::size_t>();
    }
    // An index past the end is allowed and means no selection: two items with "selectedIndex": 2
    // select nothing, and so does an empty list with the default of 0. This lets a session
    // describe a window without a file.
    const std::optional<FileItem> selected = index < items.size() ? std::optional(items[index]) : std::nullopt;
    QuickViewerContentInputs inputs;
    inputs.isClosed = boolAt(session, "isClosed", false);
    inputs.item = selected;
    // The selection is tested first, and that keeps the lookup from reading past the list when
    // nothing is selected.
    inputs.isAvailable = selected && available[index];
    inputs.availability = availabilityNamed(stringAt(session, "availability", "local"));
    const QuickViewerContentState state = chooseQuickViewerContent(inputs);

    Json out;
    out["content"] = quickViewerContentStateName(state);
    // States that show the file itself have no message, and the key is then null instead of
    // missing.
    if (const auto message = quickViewerContentMessage(state))
        out["message"] = {{"title", message->title}, {"symbol", message->symbol}, {"description", message->description}};
    else
        out["message"] = nullptr;
    const QuickViewerTransportRoute route = routeQuickViewerTransport(selected);
    out["transport"] = {{"shown", quickViewerShowsTransport(selected)},
                        {"route", quickViewerTransportRouteName(route)},
                        {"skipSeconds", quickViewerSkipSeconds(route)}};
    // The case is worked out for a selected document alone. For other kinds, and without a
    // selection, it prints as null.
    if (selected && selected->mediaKind == MediaKind::document) {
        QuickViewerDocumentInputs document;
        document.url = selected->url;
        document.renderer = selected->documentRenderer;
        document.documentState = documentStateNamed(stringAt(session, "documentState", "idle"));
        // The pane's inputs record which file was checked or found locked, not a yes or no. The
        // flags of the session are therefore translated into the path of the selected document.
        if (boolAt(session, "pdfChecked", false)) document.checkedPDF = selected->url;
        if (boolAt(session, "pdfLocked", false)) document.lockedPDF = selected->url;
        // Just the presence of a failure matters to the choice, so a non-empty text counts and its
        // wording is not used.
        document.hasWebFailure = !stringAt(session, "webFailure", "").empty();
        out["documentCase"] = quickViewerDocumentCaseName(chooseQuickViewerDocumentCase(document));
    } else {
        out["documentCase"] = nullptr;
    }
    // The index goes in as it was given, even when it lies past the end. The selection is then
    // empty, and the header function has to cope with that pair.
    const QuickViewerHeader header =
        quickViewerHeader(selected, index, items.size(), boolAt(session, "isTranscriptPresented", false));
    out["header"] = {{"showsNavigation", header.showsNavigation}, {"previousEnabled", header.previousEnabled},
                     {"nextEnabled", header.nextEnabled},         {"title", header.title},
                     {"position", header.position},               {"symbol", header.symbol},
                     {"colorRole", header.colorRole},             {"transcriptEnabled", header.transcriptEnabled},
                     {"transcriptHelp", header.transcriptHelp}};
    // Without "transcriptState" the panel is described as for a file that has no transcript.
    out["transcriptBody"] = quickViewerTranscriptBodyName(
        chooseQuickViewerTranscriptBody(transcriptStateNamed(stringAt(session, "transcriptState", "unavailable"))));
    return out;
}

// ---- Shots

struct ShotFixture {
    // Declared before the viewer so that it is destroyed after it: the temporary folder is deleted
    // with this member, while the windows may still use the files in it.
    QTemporaryDir folder;
    std::unique_ptr<test::QuickViewerWindowFixture> viewer;

    std::filesystem::path path(const std::string& name) const {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }
    // The parts are set right after the viewer is made and before open() submits files, so that a
    // window finds the real find bar and web preview when it builds its panes.
    explicit ShotFixture(bool withVideoPlayer = false) {
        viewer = std::make_unique<test::QuickViewerWindowFixture>(folder.path().toStdString(), withVideoPlayer);
        viewer->parts.makeFindBar = [](DocumentFindSession& find) -> QWidget* { return new DocumentFindBar(find); };
        viewer->parts.makeWebPreview = [](const std::filesystem::path& url, WebDocumentFindController& find,
                                          std::function<void(const QUrl&)> onLink,
                                          std::function<void(const std::string&)> onFailure) -> QWidget* {
            auto* preview = new IsolatedWebDocumentPreview(&find, makeIsolatedWebPage);
            preview->onActivateLink = std::move(onLink);
            // The window's callback takes a text while the preview reports an error object. This
            // lambda passes on the description.
            preview->onFailure = [onFailure = std::move(onFailure)](const DocumentPreviewError& e) {
                onFailure(e.errorDescription());
            };
            // Loading starts after both callbacks are in place, so a failure that comes at once
            // still reaches the window.
            preview->update(url, std::nullopt);
            return preview;
        };
    }

    // Opens the files as one request and hands its window over once `ready` holds.
    std::unique_ptr<QWidget> open(const std::vector<std::filesystem::path>& files,
                                  const std::function<bool(QuickViewerWindow&)>& ready, int ms = 8000) {
        // The newest presentation is taken to be the one this request caused, so the lookup has to
        // follow the submit directly.
        viewer->submit(files);
        QuickViewerWindow* window = viewer->windowFor(viewer->presentations.back());
        // The wait polls the condition about every 10 ms while events are handled. Running out of
        // time is not an error: the window is handed over as it looks then. If no window was made,
        // the loop is skipped and the result is null.
        QElapsedTimer clock;
        clock.start();
        while (window && !ready(*window) && clock.elapsed() < ms) tovrin::awaitEvents(10);
        if (window) window->hide();
        viewer->windows.clear();  // the shot owns it now
        return std::unique_ptr<QWidget>(window);
    }
};

// The fixture is made inside the ViewFixture and not on the stack, because the returned window
// goes on using its files and services after the entry's function has ended.
ShotFixture& shotFixture(ViewFixture& fixture, bool withVideoPlayer = false) {
    return fixture.make<ShotFixture>(withVideoPlayer);
}

// The stream is a temporary and closes at the end of the statement, so the text is on disk before
// the file is opened. An existing file is replaced.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

const ViewGalleryEntry kImage("quick-viewer.image", "A quick viewer window showing a picture, one of two opened files",
                              QSize(960, 640), [](ViewFixture& f) {
                                  auto& s = shotFixture(f);
                                  // Two files go into one request so that the header has something
                                  // to navigate between. The picture is first and is the one
                                  // waited for.
                                  const auto png = test::writeSplitPNG(s.path("Harbour.png"), QSize(800, 500));
                                  writeText(s.path("Notes.txt"), "Harbour notes\n");
                                  return s.open({png, s.path("Notes.txt")}, [](QuickViewerWindow& w) {
                                      // A pane can exist before its picture is decoded, so the
                                      // shot also waits for a picture rectangle that is not empty.
                                      return w.imagePane() && !w.imagePane()->pictureRect().isEmpty();
                                  });
                              });

const ViewGalleryEntry kDocument("quick-viewer.document", "A quick viewer window showing a text file with find open",
                                 QSize(960, 640), [](ViewFixture& f) {
                                     auto& s = shotFixture(f);
                                     writeText(s.path("River notes.txt"),
                                               "River notes\n\nThe harbour wall runs north from the pier.\n"
                                               "Gulls gather where the river meets the harbour.\n");
                                     // This condition also does work. Once the text preview is up,
                                     // the first poll opens the find bar and sets the query, and
                                     // isPresented() keeps later polls from doing it again. They
                                     // just wait for matches, of which the text above has two for
                                     // "harbour".
                                     return s.open({s.path("River notes.txt")}, [](QuickViewerWindow& w) {
                                         if (!w.documentPane() ||
                                             w.documentPane()->documentCase() != QuickViewerDocumentCase::textPreview)
                                             return false;
                                         if (!w.viewers()->find().isPresented()) {
                                             w.findActions().open();
                                             w.viewers()->find().setQuery("harbour");
                                         }
                                         return !w.viewers()->find().ranges().empty();
                                     });
                                 });

const ViewGalleryEntry kAudio("quick-viewer.audio", "A quick viewer window with a sine tone and its transport",
                              QSize(960, 640), [](ViewFixture& f) {
                                  auto& s = shotFixture(f);
                                  const auto tone = test::writeSineM4A(s.path("Tone.m4a"));
                                  // The tone may not have been written, in which case the helper
                                  // returns nothing. The intended path is opened all the same, so
                                  // the gallery still gets a window and not a crash on an empty
                                  // optional.
                                  return s.open({tone.value_or(s.path("Tone.m4a"))},
                                                [](QuickViewerWindow& w) { return w.transport() != nullptr; });
                              });

const ViewGalleryEntry kVideo("quick-viewer.video", "A quick viewer window playing an H.264 test clip, paused",
                              QSize(960, 640), [](ViewFixture& f) {
                                  // This entry asks the fixture for a video player, which the
                                  // others leave out because their windows do not show a clip.
                                  auto& s = shotFixture(f, true);
                                  const auto clip = test::writeH264Clip(s.path("Test card.mp4"));
                                  // The view exists before the first frame arrives, so the picture
                                  // itself is waited for. Without a clip the wait runs out and the
                                  // window is taken as it is.
                                  return s.open({clip.value_or(s.path("Test card.mp4"))}, [](QuickViewerWindow& w) {
                                      return w.videoView() && w.videoView()->hasPicture();
                                  });
                              });

const ViewGalleryEntry kTranscript(
    "quick-viewer.transcript", "A quick viewer window with a partial transcript beside the audio", QSize(960, 640),
    [](ViewFixture& f) {
        auto& s = shotFixture(f);
        // The path is settled first, since the transcript is written for this file and the same
        // path is opened afterwards.
        const auto tone = test::writeSineM4A(s.path("Interview.m4a")).value_or(s.path("Interview.m4a"));
        // The transcript is marked as partial, with text final up to 390 seconds. The four rows
        // start at 0, 12.5, 31 and 300, so they lie within the finished part.
        TranscriptCompletion partial;
        partial.state = TranscriptCompletion::State::partial;
        partial.finalizedThroughSeconds = 390;
        partial.failureCode = "TVR-TRN-0004";
        partial.sourceRevision = TranscriptSourceRevision{1, SystemTime(std::chrono::seconds(1'740'837'909)), {}};
        test::writeTranscript(tone,
                              {{0, "Welcome back to the harbour walk."},
                               {12.5, "The wall was built in three stages over forty years."},
                               {31, "Gulls nest on the north pier every spring."},
                               {300, "And that brings us to the lighthouse."}},
                              600, partial);
        // The transcript is written before this call so that the window finds it on opening.
        // isVisibleTo() asks whether the panel would show inside the window, which does not depend
        // on the window being on screen. The rows are awaited as well, since the panel may first
        // show another body.
        return s.open({tone}, [](QuickViewerWindow& w) {
            return w.transcriptPanel() && w.transcriptPanel()->isVisibleTo(&w) &&
                   w.transcriptPanel()->body() == QuickViewerTranscriptBody::rows;
        });
    });

const ViewGalleryEntry kUnavailable("quick-viewer.unavailable", "A quick viewer window whose request is gone",
                                    QSize(960, 640), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
                                        auto& s = shotFixture(f);
                                        // The window is built directly, not through open(), with a
                                        // fresh random identifier that no request was submitted
                                        // under. Claiming it therefore finds nothing.
                                        auto window = std::make_unique<QuickViewerWindow>(s.viewer->options(),
                                                                                          QUuid::createUuid());
                                        // Claims at once, so the window has reached its final
                                        // state when it is returned and no waiting is needed.
                                        window->claimNow();
                                        return window;
                                    });

const ViewGalleryEntry kFileUnavailable("quick-viewer.file-unavailable",
                                        "A quick viewer window for a file that is gone", QSize(960, 640),
                                        [](ViewFixture& f) {
                                            auto& s = shotFixture(f);
                                            // Nothing is written under this name, so the path
                                            // points to a file that does not exist. The wait is
                                            // for the window to notice that.
                                            return s.open({s.path("Moved away.mov")}, [](QuickViewerWindow& w) {
                                                return w.contentState() == QuickViewerContentState::fileUnavailable;
                                            });
                                        });

const ViewGalleryEntry kOther("quick-viewer.other", "A quick viewer window for a file it has no viewer for",
                              QSize(960, 640), [](ViewFixture& f) {
                                  auto& s = shotFixture(f);
                                  // The length is given so that the text holds exactly these three
                                  // bytes. They and the extension stand for a file that no viewer
                                  // takes.
                                  writeText(s.path("Archive.bin"), std::string("\x01\x02\x03", 3));
                                  return s.open({s.path("Archive.bin")}, [](QuickViewerWindow& w) {
                                      return w.contentState() == QuickViewerContentState::other;
                                  });
                              });

const ViewGalleryEntry kLockedPDF("quick-viewer.locked-pdf", "A quick viewer window for a password-protected PDF",
                                  QSize(960, 640), [](ViewFixture& f) {
                                      auto& s = shotFixture(f);
                                      const auto plain = test::writePdf(s.path("plain.pdf"), {"one"}, {});
                                      // A plain PDF is written first and an encrypted copy made
                                      // from it under the name that is shown. If the copy cannot
                                      // be made, the name is opened without a file and the wait
                                      // ends by its time limit.
                                      const auto locked = test::encryptPdf(plain, s.path("Statement.pdf"));
                                      return s.open({locked.value_or(s.path("Statement.pdf"))}, [](QuickViewerWindow& w) {
                                          // The lock is found out after loading, so the wait is
                                          // for the pane's case and not just for the pane.
                                          return w.documentPane() &&
                                                 w.documentPane()->documentCase() == QuickViewerDocumentCase::lockedPDF;
                                      });
                                  });

const ViewGalleryEntry kTagSheet(
    "quick-viewer.tag-sheet", "The tag sheet a quick viewer window opened for its picture, with two tags",
    QSize(460, 420), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
        // Uses the tag fixture with its own folder and store instead of ShotFixture, because the
        // sheet is shown by itself without a viewer window.
        auto& s = f.make<tovrin::dev::TagShotFixture>();
        const auto png = test::writeSplitPNG(s.root / "Harbour.png", QSize(80, 50));
        UserTagController& tags = s.tags();
        // The tags are assigned before the sheet is presented, and the sheet widget is created
        // last, over a controller that already has its selection.
        s.assign({"Harbour", "Summer"}, {{png, UserTagExtent::wholeFile()}});
        tags.presentSheet({UserTagSelection{png, UserTagExtent::wholeFile()}}, Uuid::random());
        auto sheet = std::make_unique<UserTagSheet>(tags);
        // Not loading is also true before loading has begun, so the condition asks for tags in the
        // list too. Otherwise the shot could show an empty sheet.
        s.settle([&] { return !sheet->editor().isLoading() && !sheet->editor().wholeFileTags().empty(); });
        return sheet;
    });

}  // namespace quickviewer_window_command

namespace tovrin::dev {

TOVRIN_DEV_COMMAND("quickviewer content",
                   "What a quick viewer window shows for --session FILE.json ({\"items\": [{\"name\", \"kind\", "
                   "\"renderer\", \"isFilePackage\", \"available\", \"hasTranscript\"}], \"selectedIndex\", \"isClosed\", "
                   "\"availability\", \"documentState\", \"pdfChecked\", \"pdfLocked\", \"webFailure\", "
                   "\"transcriptState\", \"isTranscriptPresented\"}): the content-area state, the transport routing, "
                   "the document pane's case, the header and the transcript panel's body",
                   {}, [](Arguments& a) {
    // The session file is read and described without a core application or a window. Mistakes in
    // it leave through the CommandError that bad() throws, before anything is printed.
    const Json session = readJsonFile(a.required("session"));
    printJson(quickviewer_window_command::describe(session));
    return 0;
});

}  // namespace tovrin::dev
