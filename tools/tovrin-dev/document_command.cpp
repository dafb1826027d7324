// Text documents from outside: a load as the viewer would get it, with its
// step intervals; the separator detection of a delimited text; the content
// revision of a file; the applications that can open a file, its launch
// kind and the confirmation the viewer asks before handing it over (with
// --launch ID the hand-off itself, a file that needs the confirmation only
// with --yes).
#include "command_registry.h"

#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/documentviewer/document_viewer_values.h"
#include "Tovrin/fileops/file_launch_risk.h"
#include "Tovrin/files/document_kind.h"

#include <algorithm>
#include <map>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Shown when --renderer is refused; keep it in step with the usage text of document load.
// isolatedWeb is absent because rendererFor turns it down.
constexpr const char* kRendererChoices =
    "nativeText|nativeRTF|nativeJSON|nativeJSONLines|nativeMarkdown|nativeDelimitedText|nativeXML";

std::string utf8(const QString& text) { return text.toStdString(); }

// The renderer named by --renderer, else the one the file's extension picks
// (plain text for a name no document kind claims).
DocumentRenderer rendererFor(const Arguments& a, const std::string& file) {
    if (const auto named = a.value("renderer")) {
        // An unknown name and isolatedWeb end in the same error, so a renderer returned from here
        // is a native one.
        const auto renderer = documentRendererFromRaw(*named);
        if (!renderer || *renderer == DocumentRenderer::isolatedWeb)
            throw CommandError("--renderer takes " + std::string(kRendererChoices), 2);
        return *renderer;
    }
    const auto classified = classifyMediaKind(file, std::nullopt, false).renderer;
    // An empty result does not equal isolatedWeb, so a name without a renderer passes this check
    // and falls back to plain text below.
    if (classified == DocumentRenderer::isolatedWeb)
        throw CommandError(file + " is shown in the isolated web view, which document load does not serve", 2);
    return classified.value_or(DocumentRenderer::nativeText);
}

// Each begun and ended interval of the sink, in the order they began.
Json intervalsJson(const MemoryTraceSink& sink) {
    // Pairs events by id, so nested or overlapping steps come out right. If 1 begins at 1000 µs, 2
    // begins at 1500, 2 ends at 2500 and 1 ends at 4000, the result is 1 with 3.0 ms, then 2 with
    // 1.0 ms.
    Json intervals = Json::array();
    std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> open;
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::uint64_t> ends;
    for (const auto& event : sink.events()) {
        if (event.phase == 'b') {
            open[event.id] = {event.name, event.timestampUs};
            // The maps sort by id, so the order of beginning has to be kept separately.
            order.push_back(event.id);
        } else if (event.phase == 'e' && !ends.count(event.id)) {
            // The first end of an id counts and later ones are ignored. An end without a beginning
            // is stored but not printed, since the output follows the order list.
            ends[event.id] = event.timestampUs;
        }
    }
    for (const auto id : order) {
        const auto& [name, began] = open[id];
        const auto end = ends.find(id);
        // Dividing by 1000.0 keeps fractions: 1500 µs gives 1.5. An interval that never ended, as
        // a failed load may leave, has null for its time.
        intervals.push_back({{"name", name},
                             {"milliseconds", end == ends.end() ? Json(nullptr) : Json((end->second - began) / 1000.0)}});
    }
    return intervals;
}

// Call only for a load that succeeded. The text's key depends on the case: "text", "raw" with
// "rendered", or "plainText", so readers should look at "case" first.
Json documentJson(const TextDocumentLoad& load) {
    const LoadedTextDocument& document = load.document();
    Json out = Json::object();
    switch (document.kind()) {
    case LoadedTextDocument::Case::plain:
        out["case"] = "plain";
        out["text"] = utf8(document.text());
        break;
    case LoadedTextDocument::Case::structured:
        out["case"] = "structured";
        out["raw"] = utf8(document.text());
        out["rendered"] = utf8(document.rendered());
        break;
    case LoadedTextDocument::Case::richText:
        out["case"] = "richText";
        out["plainText"] = utf8(document.richTextDocument()->plainText());
        break;
    }
    out["encoding"] = load.encoding() ? Json(rawValue(*load.encoding())) : Json(nullptr);
    return out;
}

Json failureJson(const DocumentLoadFailure& failure) {
    Json out = Json::object();
    // A null previewError means the failure came from the file system; only then does the output
    // carry an "errno" number.
    if (const auto* error = failure.previewError()) {
        out["error"] = caseName(error->kind());
    } else {
        out["error"] = "fileSystem";
        out["errno"] = failure.systemError().value();
    }
    out["message"] = failure.description();
    return out;
}

}  // namespace

TOVRIN_DEV_COMMAND("document load",
                   "Load FILE as the document viewer would [--renderer nativeText|nativeRTF|nativeJSON|nativeJSONLines|"
                   "nativeMarkdown|nativeDelimitedText|nativeXML] (default: by the extension) [--check-cloud]; prints "
                   "the case, its text, the encoding and the step intervals, or the error and its message (exit 1)",
                   {"check-cloud"}, [](Arguments& a) {
    const std::string file = a.positional(1, "document load FILE [--renderer R] [--check-cloud]")[0];
    const DocumentRenderer renderer = rendererFor(a, file);
    // Shared with the load's performance recorder, so the events can still be read here after the
    // load has returned.
    auto sink = std::make_shared<MemoryTraceSink>();
    TextDocumentLoadOptions options;
    options.checkCloudPlaceholder = a.has("check-cloud");
    options.performance = DocumentOpenPerformance(sink);
    const TextDocumentLoad load = LoadedTextDocument::read(file, renderer, options);
    Json out = load ? documentJson(load) : failureJson(load.failure());
    // Added on both paths, so a failed load also shows the steps it went through.
    out["intervals"] = intervalsJson(*sink);
    printJson(out);
    return load ? 0 : 1;
});

TOVRIN_DEV_COMMAND("document delimiters",
                   "The separator detection of the delimited text in FILE: separator, basis (hint, detected, "
                   "fallback), field count and consistency",
                   {}, [](Arguments& a) {
    const std::string file = a.positional(1, "document delimiters FILE")[0];
    // Read as plain text whatever the extension, because the detection needs the text itself and
    // not a rendered form.
    const TextDocumentLoad load = LoadedTextDocument::read(file, DocumentRenderer::nativeText);
    if (!load) {
        printJson(failureJson(load.failure()));
        return 1;
    }
    const QString extension = QString::fromStdString(std::string(pathExtension(file)));
    // The extension goes in with the text, as a file's name can hint at its separator; "basis"
    // tells what decided.
    const auto result = DelimiterDetection::detect(load.document().text(), extension);
    printJson({{"separator", utf8(result.separator)},
               {"basis", rawValue(result.basis)},
               {"fieldCount", result.fieldCount},
               {"consistency", result.consistency}});
    return 0;
});

TOVRIN_DEV_COMMAND("document revision",
                   "The content revision of FILE (modification date as seconds since 2001, size), or null", {},
                   [](Arguments& a) {
    const std::string file = a.positional(1, "document revision FILE")[0];
    const auto revision = DocumentContentRevision::current(file);
    // A file without a revision is a valid answer: it prints null and the exit status is still 0.
    printJson(revision ? Json{{"modificationDate", revision->modificationDate}, {"size", revision->size}}
                       : Json(nullptr));
    return 0;
});

TOVRIN_DEV_COMMAND("document open-with",
                   "The applications that can open FILE (desktop-file ids and names, the default first with "
                   "\" (default)\"), its launch kind and the confirmation (title, message) or null; --launch ID hands "
                   "the file to that application (a file that needs the confirmation only with --yes, else exit 3)",
                   {"yes"}, [](Arguments& a) {
    const std::string file = a.positional(1, "document open-with FILE [--launch ID [--yes]]")[0];
    const std::vector<FileOpener> openers = fileOpeners(file);
    const auto defaultOpener = defaultFileOpener(file);
    // The launch kind is judged with the default application's id, even when --launch names
    // another one.
    const FileLaunchKind kind = classifyFileLaunch(file, defaultOpener ? std::optional(defaultOpener->id) : std::nullopt);

    Json applications = Json::array();
    for (std::size_t i = 0; i < openers.size(); ++i) {
        std::string label = openers[i].displayName;
        // The suffix goes by position, so it relies on fileOpeners putting the default first.
        if (i == 0) label += DocumentViewerController::kDefaultSuffix;
        applications.push_back({{"id", openers[i].desktopFileId}, {"name", openers[i].displayName}, {"label", label}});
    }
    const auto launchId = a.value("launch");
    // The confirmation names the chosen application, else the default one.
    std::string name = openers.empty() ? std::string() : openers.front().displayName;
    if (launchId) {
        const auto chosen = std::find_if(openers.begin(), openers.end(), [&](const FileOpener& opener) {
            return opener.desktopFileId == *launchId;
        });
        // An id that is not in the list is not refused here: it stands in for the name in the
        // confirmation, and openFileWith settles whether it can be launched.
        name = chosen != openers.end() ? chosen->displayName : *launchId;
    }
    const auto confirmation = fileLaunchConfirmation(file, kind, name);
    Json out{{"file", file},
             {"applications", applications},
             {"launchKind", rawValue(kind)},
             {"confirmation", confirmation ? Json{{"title", confirmation->first}, {"message", confirmation->second}}
                                           : Json(nullptr)}};
    // Without --launch the command only reports, so a needed confirmation is printed but does not
    // change the exit status.
    if (!launchId) {
        if (openers.empty()) out["empty"] = DocumentViewerController::kNoApplication;
        printJson(out);
        return 0;
    }
    // Must stay ahead of openFileWith, so that nothing is opened without --yes. Status 3 lets a
    // script tell this refusal from a failed launch, which gives 1.
    if (confirmation && !a.has("yes")) {
        out["launched"] = false;
        out["refused"] = "needs --yes: the file needs the confirmation";
        printJson(out);
        return 3;
    }
    std::string error;
    const bool launched = openFileWith(file, *launchId, &error);
    out["launched"] = launched;
    // The error text is printed only for a failed launch; on success "launched" stands alone.
    if (!launched) out["error"] = error;
    printJson(out);
    return launched ? 0 : 1;
});
