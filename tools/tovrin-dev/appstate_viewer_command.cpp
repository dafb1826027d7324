// tovrin-dev appstate viewer: a real folder listed into the state, then a
// script of viewer commands run against recording viewer states, with what
// each step left: the viewer mode, the focused item, the return stack, the
// calls the viewer states received, the clipboard, the document requests,
// the last error and the keys written. The commands are also operations of
// `appstate run`.
//
//   appstate viewer DIR --script FILE.json [--mode production|ui-testing|demo-studio] [--config-dir D]
//
// Each step is {"call": OPERATION, "arguments": {...}}; an item is its path
// or its name in DIR.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "core_application.h"
#include "recording_file_manager.h"
#include "tests/support/recording_viewer_states.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/files/document_kind.h"

#include <QFuture>

#include <iostream>

namespace tovrin::dev {
namespace viewer_commands {

namespace fs = std::filesystem;

// The state's viewers and their tasks settle: every queued step has run and
// no return, link or folder load is still on its way.
bool settle(const AppStateScript& s) {
    // Runs what the command queued before the flags are looked at. Without it a return or load
    // that is about to start might not show yet, and the wait would end at once.
    QCoreApplication::processEvents();
    const bool settled = s.waitUntil(
        [&] { return !s.state.viewers().preservesViewerReturns() && !s.state.browserListing().isLoadingFolder(); });
    // The end of a load or return can post further events; these are handled too, so the step's
    // report reads their effects. The answer is false when the wait ran out.
    QCoreApplication::processEvents();
    return settled;
}

// For operations whose report would mean nothing while work is under way. `what` begins the
// message, as in "the link did not finish".
void settleOrFail(const AppStateScript& s, const char* what) {
    if (!settle(s)) throw CommandError(std::string(what) + " did not finish");
}

fs::path pathArgument(const AppStateScript& s, const Json& arguments, const char* key) {
    // Tested before reading, so the message names the key the step lacks; exit code 2 marks a
    // mistake in the script.
    if (!arguments.contains(key) || !arguments.at(key).is_string())
        throw CommandError(std::string("the step needs \"") + key + "\" (a path or a name in the folder)", 2);
    const fs::path given(arguments.at(key).get<std::string>());
    // "a.png" is taken from the current folder of the state, which is DIR after the first load but
    // follows the state if a step moves it elsewhere.
    return given.is_absolute() ? given : s.state.locationsDestination().currentFolder() / given;
}

// Compares the path as written, element by element: /tmp/t/./a.png does not match a listed
// /tmp/t/a.png. Answers a copy, which stays valid when the listing changes while the item is being
// opened.
std::optional<FileItem> listedItem(const AppStateScript& s, const fs::path& path) {
    for (const FileItem& item : s.state.browserListing().folderSnapshot().items)
        if (item.url == path) return item;
    return std::nullopt;
}

// A missing key and null both mean "no value", which differs from 0: "seconds": 0 is a real time.
// A whole number is converted, so 12 gives 12.0; a string throws, and the step loop adds the
// step's number to that error.
std::optional<double> optionalNumber(const Json& arguments, const char* key) {
    if (!arguments.contains(key) || arguments.at(key).is_null()) return std::nullopt;
    return arguments.at(key).get<double>();
}

// The target's one key decides its kind. With several keys the first test that matches wins, so
// {"page": 3, "anchor": "intro"} gives the anchor.
DocumentOutline::Target outlineTarget(const Json& arguments) {
    // Without "target" an empty object is used, which fails all four tests and ends in the message
    // below. The reference keeps the temporary value alive until the function returns.
    const Json& target = arguments.value("target", Json::object());
    if (target.contains("anchor")) return DocumentOutline::Anchor{target.at("anchor").get<std::string>()};
    if (target.contains("page")) return DocumentOutline::Page{target.at("page").get<int>()};
    if (target.contains("htmlFragment")) return DocumentOutline::HtmlFragment{target.at("htmlFragment").get<std::string>()};
    if (target.contains("mediaTime")) return DocumentOutline::MediaTime{target.at("mediaTime").get<double>()};
    throw CommandError("target is {\"anchor\": NAME}, {\"page\": N}, {\"htmlFragment\": F} or {\"mediaTime\": S}", 2);
}

// Entries come in the order the state holds them. An entry without a time has null seconds, as for
// a document that has no playback position.
Json returnStackJson(const AppState& state) {
    Json out = Json::array();
    for (const auto& entry : state.viewers().viewerReturnStack())
        out.push_back({{"sourcePath", entry.sourcePath}, {"seconds", entry.seconds ? Json(*entry.seconds) : Json()}});
    return out;
}

// Turns a plain function of state and arguments into a script operation that waits until the state
// has settled. Its result is null: what the command did is read from the report after the step.
template <typename Command>
AppStateOperation command(Command run) {
    // Captures the function by value, because the operation is kept in the registry long after
    // this call has returned.
    return [run](AppStateScript& s, const Json& arguments) {
        run(s.state, arguments);
        settleOrFail(s, "the command");
        return Json();
    };
}

// For commands that need no answer. The body is one macro argument, so a comma in it has to stand
// inside parentheses; braces do not protect it from the preprocessor.
#define TOVRIN_VIEWER_COMMAND(name, summary, body) TOVRIN_APPSTATE_OPERATION(name, summary, command(body))

TOVRIN_APPSTATE_OPERATION("openBrowserItem", "{\"item\": ID}: select a listed item and show it in its viewer",
                          [](AppStateScript& s, const Json& arguments) {
                              const fs::path path = pathArgument(s, arguments, "item");
                              // Looked up in the listing, so this opens items of the folder and
                              // nothing else; openDirectViewer takes a path that is not listed.
                              const auto item = listedItem(s, path);
                              if (!item) throw CommandError(path.string() + " is not listed", 2);
                              // Settled afterwards, so the viewer mode and focused item in the
                              // step's line are those after the opening.
                              s.state.browserViewing().openBrowserItem(item);
                              settleOrFail(s, "the opening");
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("openDirectViewer",
                          "{\"path\", \"seconds\", \"autoplay\", \"hasTranscript\"}: show one file in its viewer directly",
                          [](AppStateScript& s, const Json& arguments) {
                              // The path is not looked up in the listing. Without "seconds" no
                              // start time is passed, "autoplay" counts as true and
                              // "hasTranscript" as false.
                              s.state.viewers().openDirectViewer(pathArgument(s, arguments, "path"),
                                                       optionalNumber(arguments, "seconds"),
                                                       arguments.value("autoplay", true),
                                                       arguments.value("hasTranscript", false));
                              settleOrFail(s, "the opening");
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("showInViewer",
                          "{\"seconds\"}: the viewer in front loads the focused item as its view would, at the time",
                          [](AppStateScript& s, const Json& arguments) {
                              // The result tells the script whether a viewer was loaded: false
                              // without a focused item, and below for a mode other than video and
                              // audio.
                              const auto item = s.state.browserSelection().selectedItem();
                              if (!item) return Json(false);
                              const std::optional<double> seconds = optionalNumber(arguments, "seconds");
                              // Both the mode and the viewer state are tested, since the mode can
                              // say video while no viewer state exists to receive the calls.
                              if (s.state.browserPresentation().viewerMode() == ViewerMode::video &&
                                  s.state.viewers().videoViewerState()) {
                                  // Load comes before seek, because the time belongs to the item
                                  // just loaded. "seconds": 0 still seeks: the test is whether a
                                  // time was given, not whether it is other than zero.
                                  s.state.viewers().videoViewerState()->load(item);
                                  if (seconds) s.state.viewers().videoViewerState()->seek(*seconds);
                              } else if (s.state.browserPresentation().viewerMode() == ViewerMode::audio &&
                                         s.state.viewers().audioViewerState()) {
                                  // The audio viewer takes a URL where the video viewer takes the
                                  // item. fromLocalFile treats the text as a path, so a "#" or "?"
                                  // in a file name stays part of the name.
                                  s.state.viewers().audioViewerState()->load(
                                      QUrl::fromLocalFile(QString::fromStdString(item->url.native())));
                                  if (seconds) s.state.viewers().audioViewerState()->seek(*seconds);
                              } else {
                                  return Json(false);
                              }
                              // Handles queued events and does not wait for the state to settle,
                              // unlike the opening operations.
                              QCoreApplication::processEvents();
                              return Json(true);
                          });
TOVRIN_VIEWER_COMMAND("activateSelectedItem", "Open the focused item", [](AppState& s, const Json&) {
    // Acts on the selection earlier steps left, so a script normally opens or selects an item
    // first.
    s.browserViewing().activateSelectedItem();
});
// Without "offset" the step goes one item forward.
TOVRIN_VIEWER_COMMAND("stepViewerItem", "{\"offset\": N}: the previous (-1) or next (+1) item in the viewer",
                      [](AppState& s, const Json& a) { s.browserViewing().stepViewerItem(a.value("offset", 1)); });
TOVRIN_VIEWER_COMMAND("goBackFromViewer", "Back: the newest return entry, else close the viewer",
                      [](AppState& s, const Json&) { s.viewers().goBackFromViewer(); });
TOVRIN_VIEWER_COMMAND("closeViewer", "Close the viewer", [](AppState& s, const Json&) { s.browserViewing().closeViewer(); });
TOVRIN_VIEWER_COMMAND("toggleImageImmersive", "Play mode of the image viewer on or off",
                      [](AppState& s, const Json&) { s.viewers().toggleImageImmersive(); });
TOVRIN_VIEWER_COMMAND("toggleVideoImmersive", "Play mode of the video viewer on or off",
                      [](AppState& s, const Json&) { s.viewers().toggleVideoImmersive(); });
TOVRIN_VIEWER_COMMAND("togglePlayback", "Play or pause",
                      [](AppState& s, const Json&) { s.viewers().togglePlayback(); });
TOVRIN_VIEWER_COMMAND("skipForward", "Skip forward", [](AppState& s, const Json&) { s.viewers().skipForward(); });
TOVRIN_VIEWER_COMMAND("skipBackward", "Skip back", [](AppState& s, const Json&) { s.viewers().skipBackward(); });
TOVRIN_VIEWER_COMMAND("setPlaybackRate", "{\"rate\": R}: the speed (\"nan\" and \"inf\" as strings)",
                      [](AppState& s, const Json& a) {
                          // JSON has no number for NaN or infinity, so a script writes them as
                          // strings. Comparing a number with a string is simply false, so 1.5
                          // falls through to the last branch. Another string fails in get<float>
                          // and ends the step with an error.
                          const Json& rate = a.value("rate", Json(1.0));
                          if (rate == "nan") s.viewers().setPlaybackRate(std::numeric_limits<float>::quiet_NaN());
                          else if (rate == "inf") s.viewers().setPlaybackRate(std::numeric_limits<float>::infinity());
                          else s.viewers().setPlaybackRate(rate.get<float>());
                      });
// The float default also sets the type that is read, so a step of -0.5 arrives as a float.
TOVRIN_VIEWER_COMMAND("adjustPlaybackRate", "{\"step\": S}: faster or slower",
                      [](AppState& s, const Json& a) { s.viewers().adjustPlaybackRate(a.value("step", 0.25f)); });
TOVRIN_VIEWER_COMMAND("copyCurrentPlaybackTime", "The time in front to the clipboard",
                      [](AppState& s, const Json&) { s.viewers().copyCurrentPlaybackTime(); });
TOVRIN_VIEWER_COMMAND("zoom", "{\"command\": \"in\"|\"out\"|\"fit\"|\"actualSize\"}: zoom the viewer in front",
                      [](AppState& s, const Json& a) {
                          // Without "command" the step zooms in. An unknown word is refused with
                          // exit code 2 and no zoom call is made.
                          const std::string which = a.value("command", std::string("in"));
                          if (which == "in") s.viewers().zoomIn();
                          else if (which == "out") s.viewers().zoomOut();
                          else if (which == "fit") s.viewers().zoomToFit();
                          else if (which == "actualSize") s.viewers().zoomToActualSize();
                          else throw CommandError("zoom's command is in, out, fit or actualSize", 2);
                      });
// Simulates the event: no window exists in this command, so the state is told directly that it
// closed.
TOVRIN_VIEWER_COMMAND("stopPlaybackForClosedWindow", "The primary window closed",
                      [](AppState& s, const Json&) { s.viewers().stopPlaybackForClosedWindow(); });
TOVRIN_APPSTATE_OPERATION("requestDocumentAnchor", "{\"anchor\", \"document\"}: ask the document to scroll to an anchor",
                          [](AppStateScript& s, const Json& arguments) {
                              // "document" is required and resolved like an item, while a missing
                              // "anchor" is passed as an empty text.
                              s.state.viewers().requestDocumentAnchor(arguments.value("anchor", std::string()),
                                                            pathArgument(s, arguments, "document"));
                              // Answers the sequence number, so a script can tell a repeated
                              // request for the same anchor from no request at all. It does not
                              // wait for the state to settle.
                              return Json(s.state.viewers().documentAnchorRequestSequence());
                          });
// The target is read before the call is made, so a malformed one leaves the viewers untouched.
TOVRIN_VIEWER_COMMAND("jumpToDocumentLocation", "{\"target\": {...}}: move the selected document or media",
                      [](AppState& s, const Json& a) { s.viewers().jumpToDocumentLocation(outlineTarget(a)); });
// Takes the same targets as jumpToDocumentLocation but enters by the outline's own method, so a
// script can compare the two.
TOVRIN_VIEWER_COMMAND("jumpToOutlineEntry", "{\"target\": {...}}: the inspector outline's entry",
                      [](AppState& s, const Json& a) { s.viewers().jumpToOutlineEntry(outlineTarget(a)); });
TOVRIN_APPSTATE_OPERATION("performDocumentLinkAction", "{\"link\": URL, \"document\": PATH}: a link activated in a document",
                          [](AppStateScript& s, const Json& arguments) {
                              // The document is where the link was activated; the link is parsed
                              // by QUrl as written.
                              s.state.viewers().performDocumentLinkAction(
                                  QUrl(QString::fromStdString(arguments.value("link", std::string()))),
                                  pathArgument(s, arguments, "document"));
                              // A link may open another file or start a load, so the step waits
                              // before its line is written. A web page goes to the recording
                              // opener and shows up in viewerCalls.
                              settleOrFail(s, "the link");
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("setShowsRawDocument", "{\"raw\": B, \"renderer\": NAME}: the raw or rendered form",
                          [](AppStateScript& s, const Json& arguments) {
                              // An unknown renderer name stops the step before the state is
                              // changed.
                              const auto renderer = documentRendererFromRaw(arguments.value("renderer", std::string()));
                              if (!renderer) throw CommandError("renderer is a document renderer's name", 2);
                              s.state.viewers().setShowsRawDocument(arguments.value("raw", true), *renderer);
                              // Reads the setting back for the same renderer, so the answer is
                              // what the state kept and not the argument repeated.
                              return Json(s.state.viewers().showsRawDocument(*renderer));
                          });

// ---- The command

TOVRIN_DEV_COMMAND("appstate viewer",
                   "Run viewer commands on a listed folder: appstate viewer DIR --script FILE.json "
                   "[--mode production|ui-testing|demo-studio] [--config-dir D]; steps {\"call\": OPERATION, "
                   "\"arguments\": {...}}, one JSON line out per step",
                   {}, [](Arguments& a) {
    // Folder, script and mode are all checked before any service is built, so a wrong command line
    // ends quickly.
    const fs::path folder = a.positional(1, "appstate viewer DIR --script FILE.json").front();
    const Json script = readJsonFile(a.required("script"));
    // Accepts a bare array or an object with "steps". This is a reference into `script`, which
    // therefore has to stay alive until the last step.
    const Json& steps = script.is_object() ? script.at("steps") : script;
    if (!steps.is_array()) throw CommandError("the script is an array of steps, or {\"steps\": [...]}");
    // Stays empty without --mode, and the services then keep the runtime mode they come with.
    std::optional<AppRuntimeMode> mode;
    if (const auto raw = a.value("mode")) {
        mode = appRuntimeModeFromArgument(*raw);
        if (!mode) throw CommandError("--mode takes production, ui-testing or demo-studio, not \"" + *raw + "\"");
    }
    std::error_code error;
    // The error_code form answers false for a folder that is missing or cannot be examined, where
    // the other form could throw.
    if (!fs::is_directory(folder, error)) throw CommandError(folder.string() + " is not a folder");

    ensureCoreApplication();
    // Declared before the services and the state, so the folder is removed after they are
    // destroyed and no store loses its files while in use.
    test::TempFolder scratch;
    // By default the preferences vanish with the scratch folder. With --config-dir they stay, so a
    // second run can read what the first one wrote.
    const fs::path config = a.value("config-dir") ? fs::path(*a.value("config-dir")) : scratch / "config";
    // One list for all recorders, so calls to the viewers, the file manager and the web browser
    // keep their true order. It and the clipboard are declared before the services and state,
    // whose callbacks hold references to them and must be gone first.
    std::vector<Json> calls;
    std::optional<std::string> clipboard;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    try {
        // Built without a library and without visual search, which the viewer commands here do
        // without.
        services = std::make_unique<test::AppStateServices>(
            scratch / "support", config,
            test::AppStateServices::Options{.withLibrary = false, .withVisualSearch = false, .takesLease = false});
        // The inputs are filled in before makeState, which builds the state from them.
        if (mode) services->inputs.runtimeMode = *mode;
        // Records the address and reports success, so a script can follow web links while no
        // browser opens.
        services->inputs.webPageOpener = [&calls](const QUrl& url) {
            calls.push_back({{"service", "webBrowser"}, {"call", "open"}, {"url", url.toString().toStdString()}});
            return true;
        };
        // The real action service over a recording workspace: its own logic runs, and just the
        // last call to the desktop is replaced by an entry in `calls`.
        services->inputs.fileManagerActionService =
            std::make_shared<FileManagerActionService>(std::make_shared<RecordingWorkspace>(calls));
        state = services->makeState();
    } catch (const std::exception& failure) {
        throw CommandError(std::string("the application state could not be built: ") + failure.what());
    }
    // These two are set on the finished state, before the folder is loaded, so no viewer call goes
    // past the recorder.
    state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(calls));
    state->viewers().setTextClipboard([&clipboard](const std::string& text) { clipboard = text; });
    AppStateScript scripted{*state, calls};
    // Made absolute because items are compared by path: "t" run from /tmp becomes /tmp/t, and a
    // name in a step then resolves to /tmp/t/NAME, the same form as in the listing.
    QFuture<FolderLoadOutcome> load = state->browserListing().loadFolder(fs::absolute(folder));
    // The order matters: result() is read after the future has finished, and when the wait ran out
    // it is not read at all.
    if (!scripted.waitUntil([&] { return load.isFinished(); }) || load.result() != FolderLoadOutcome::loaded)
        throw CommandError(folder.string() + " could not be listed");
    QCoreApplication::processEvents();

    // Steps share one state, so each starts from what the one before left. The first error ends
    // the run; the lines of earlier steps are already written.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Json& step = steps[i];
        if (!step.is_object() || !step.contains("call"))
            throw CommandError("step " + std::to_string(i) + " is no {\"call\": OPERATION}", 2);
        const std::string name = step.at("call").get<std::string>();
        const auto& operations = appStateOperations();
        // The same registry as `appstate run`, so a script can also use operations registered
        // elsewhere and not just those above.
        const auto operation = operations.find(name);
        if (operation == operations.end())
            throw CommandError("step " + std::to_string(i) + ": no command \"" + name + "\"", 2);
        // `calls` grows over the whole run; this index marks where the step's own part begins.
        const std::size_t before = calls.size();
        Json written = Json::array();
        // Owns the connection below for one step. Declared after `written`, it is destroyed first,
        // which ends the connection before the array it writes to is gone. Without it, old
        // connections would pile up and refer to dead arrays.
        QObject context;
        QObject::connect(state.get(), &AppState::preferenceWritten, &context,
                         [&](const QString& key) { written.push_back(key.toStdString()); });
        Json result;
        try {
            // A step without "arguments" gets an empty object, so operations can look up keys
            // without testing for null.
            result = operation->second.run(scripted, step.value("arguments", Json::object()));
        } catch (const CommandError&) {
            // Passed on unchanged to keep its message and exit code; the handler below would
            // otherwise wrap it.
            throw;
        } catch (const std::exception& failure) {
            // Mostly a value of the wrong JSON type in the script. The step's number and name are
            // added, because the exception's own text does not say where it happened.
            throw CommandError("step " + std::to_string(i) + ": " + name + ": " + failure.what(), 2);
        }
        const auto focused = state->browserSelection().selectedItem();
        // References into the state, read after the step has finished and used before the next one
        // runs.
        const auto& anchor = state->viewers().documentAnchorRequest();
        const auto& jump = state->viewers().documentWebJump();
        // With 4 calls before the step and 6 now, it copies calls 4 and 5. A step that reached no
        // recorder gives an empty list.
        std::vector<Json> stepCalls(calls.begin() + static_cast<long>(before), calls.end());
        // One compact line per step. viewerCalls and keysWritten cover this step alone, while the
        // clipboard, the return stack and the requests show what stands now: a text copied in step
        // 2 is still there in step 5. Flushed at once, so the line is out even if the next step
        // fails.
        std::cout << json::encodeCompact(
                         Json{{"step", i},
                              {"call", name},
                              {"result", result},
                              {"viewerMode", appStatePropertiesJson(*state)["viewerMode"]},
                              {"focusedItem", focused ? Json(focused->url.string()) : Json()},
                              {"returnStack", returnStackJson(*state)},
                              {"viewerCalls", Json(std::move(stepCalls))},
                              {"clipboard", clipboard ? Json(*clipboard) : Json()},
                              {"documentAnchorRequest", anchor ? Json{{"sequence", anchor->sequence},
                                                                      {"documentURL", anchor->documentURL.string()},
                                                                      {"fragment", anchor->fragment}}
                                                               : Json()},
                              {"documentWebJump", jump ? Json{{"sequence", jump->sequence},
                                                              {"documentURL", jump->documentURL.string()},
                                                              {"fragment", jump->fragment}}
                                                       : Json()},
                              {"lastErrorMessage",
                               state->desktop().lastErrorMessage() ? Json(*state->desktop().lastErrorMessage()) : Json()},
                              {"keysWritten", std::move(written)}})
                  << "\n"
                  << std::flush;
    }
    // Writes the preferences out after the last step, so that a folder given with --config-dir
    // holds them when the command ends.
    services->defaults->sync();
    return 0;
});

}  // namespace viewer_commands
}  // namespace tovrin::dev
