// tovrin-dev quickviewer: the quick viewer's model from outside. "replay"
// runs a router, the run's history and sessions over a scripted timeline;
// "prepare" prints the item each handed-in path becomes.

#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/externalopen/external_file_item.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/quickviewer/quick_viewer_replay.h"

#include <QFile>

#include <chrono>

namespace tovrin::dev {
namespace {

// Optional values print as null and keep their key, so each item has the same set of keys whatever
// is known about the file.
Json preparedItemJson(const FileItem& item) {
    // Times become seconds since the epoch of the file time's clock, with fractions kept: 1500 ms
    // after it prints 1.5. A missing time is null.
    const auto seconds = [](const std::optional<FileItem::Time>& time) {
        if (!time) return Json(nullptr);
        return Json(std::chrono::duration<double>(time->time_since_epoch()).count());
    };
    // A path is raw bytes in the file system's encoding, while JSON text must be UTF-8. Decoding
    // through QFile and encoding again bridges the two.
    return {{"url", QFile::decodeName(QByteArray::fromStdString(item.url.native())).toStdString()},
            {"displayName", item.displayName},
            {"isDirectory", item.isDirectory},
            {"isFilePackage", item.isFilePackage},
            {"mediaKind", mediaKindName(item.mediaKind)},
            {"documentRenderer", item.documentRenderer ? Json(documentRendererRaw(*item.documentRenderer)) : Json()},
            {"fileSize", item.fileSize ? Json(*item.fileSize) : Json()},
            {"modifiedDate", seconds(item.modifiedDate)},
            {"hasTranscript", item.hasTranscript},
            {"hasPartialTranscript", item.hasPartialTranscript}};
}

}  // namespace

TOVRIN_DEV_COMMAND("quickviewer replay",
                   "Run a router, the run's history and quick viewer sessions with fake windows and viewers over "
                   "--script FILE.json ({\"steps\": [{\"do\": …}]}: submit, registerPresenter, claim, registerHost, "
                   "unregisterHost, release, failedOpen, absorb, select, next, previous, retry, availability, "
                   "retrieval, transcript, document, audio, close); prints the state after each step",
                   {}, [](Arguments& a) {
    const Json script = readJsonFile(a.required("script"));
    ensureCoreApplication();
    // A script that parses as JSON but has the wrong shape is reported as a usage error with code
    // 2, separate from failures of the run.
    try {
        printJson(runQuickViewerReplay(script));
    } catch (const json::DecodingError& error) {
        throw CommandError(std::string("malformed script: ") + error.what(), 2);
    }
    return 0;
});

TOVRIN_DEV_COMMAND("quickviewer prepare",
                   "The item each PATH becomes when it is handed in from outside: name, kind, renderer, folder or "
                   "package, size, modification date and whether a transcript sidecar lies beside it",
                   {}, [](Arguments& a) {
    if (a.positional().empty()) throw CommandError("usage: quickviewer prepare PATH…", 2);
    Json out = Json::array();
    // One entry per path in the order given. A path given twice is prepared and printed twice.
    for (const std::string& path : a.positional()) out.push_back(preparedItemJson(prepareExternalFileItem(path)));
    printJson(out);
    return 0;
});

}  // namespace tovrin::dev
