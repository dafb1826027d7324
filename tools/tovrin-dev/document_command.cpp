// Text documents from outside: a load as the viewer would get it, with its
// step intervals; the separator detection of a delimited text; the content
// revision of a file.
#include "command_registry.h"

#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/files/document_kind.h"

#include <map>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

constexpr const char* kRendererChoices =
    "nativeText|nativeRTF|nativeJSON|nativeJSONLines|nativeMarkdown|nativeDelimitedText|nativeXML";

std::string utf8(const QString& text) { return text.toStdString(); }

// The renderer named by --renderer, else the one the file's extension picks
// (plain text for a name no document kind claims).
DocumentRenderer rendererFor(const Arguments& a, const std::string& file) {
    if (const auto named = a.value("renderer")) {
        const auto renderer = documentRendererFromRaw(*named);
        if (!renderer || *renderer == DocumentRenderer::isolatedWeb)
            throw CommandError("--renderer takes " + std::string(kRendererChoices), 2);
        return *renderer;
    }
    const auto classified = classifyMediaKind(file, std::nullopt, false).renderer;
    if (classified == DocumentRenderer::isolatedWeb)
        throw CommandError(file + " is shown in the isolated web view, which document load does not serve", 2);
    return classified.value_or(DocumentRenderer::nativeText);
}

// Each begun and ended interval of the sink, in the order they began.
Json intervalsJson(const MemoryTraceSink& sink) {
    Json intervals = Json::array();
    std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> open;
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::uint64_t> ends;
    for (const auto& event : sink.events()) {
        if (event.phase == 'b') {
            open[event.id] = {event.name, event.timestampUs};
            order.push_back(event.id);
        } else if (event.phase == 'e' && !ends.count(event.id)) {
            ends[event.id] = event.timestampUs;
        }
    }
    for (const auto id : order) {
        const auto& [name, began] = open[id];
        const auto end = ends.find(id);
        intervals.push_back({{"name", name},
                             {"milliseconds", end == ends.end() ? Json(nullptr) : Json((end->second - began) / 1000.0)}});
    }
    return intervals;
}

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
    auto sink = std::make_shared<MemoryTraceSink>();
    TextDocumentLoadOptions options;
    options.checkCloudPlaceholder = a.has("check-cloud");
    options.performance = DocumentOpenPerformance(sink);
    const TextDocumentLoad load = LoadedTextDocument::read(file, renderer, options);
    Json out = load ? documentJson(load) : failureJson(load.failure());
    out["intervals"] = intervalsJson(*sink);
    printJson(out);
    return load ? 0 : 1;
});

TOVRIN_DEV_COMMAND("document delimiters",
                   "The separator detection of the delimited text in FILE: separator, basis (hint, detected, "
                   "fallback), field count and consistency",
                   {}, [](Arguments& a) {
    const std::string file = a.positional(1, "document delimiters FILE")[0];
    const TextDocumentLoad load = LoadedTextDocument::read(file, DocumentRenderer::nativeText);
    if (!load) {
        printJson(failureJson(load.failure()));
        return 1;
    }
    const QString extension = QString::fromStdString(std::string(pathExtension(file)));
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
    printJson(revision ? Json{{"modificationDate", revision->modificationDate}, {"size", revision->size}}
                       : Json(nullptr));
    return 0;
});
