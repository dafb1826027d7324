// The document viewer's controller on one selected file, without a window:
// the content choice, the text state, the reading statistics, the open
// timeline and the file facts; with --watch it stays and prints a line per
// change, so a script can edit the file meanwhile.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/documentviewer/document_word_count.h"
#include "Tovrin/files/document_kind.h"

#include <QElapsedTimer>
#include <QFile>

#include <iostream>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace document_view {

// A path as UTF-8 text, undecodable bytes replaced.
std::string shown(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native())).toStdString();
}

Json optionalPath(const std::optional<std::filesystem::path>& path) { return path ? Json(shown(*path)) : Json(nullptr); }

// One selected file and its retrieval record; what the viewer writes back is kept.
class SingleFileHost final : public DocumentViewerHost {
public:
    SingleFileHost(FileItem item, bool retrieving) : m_item(std::move(item)) {
        if (retrieving) m_retrieval = ViewerRetrievalState{m_item.url, ViewerRetrievalState::Status::retrieving};
    }
    std::optional<FileItem> selectedItem() const override { return m_item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return m_retrieval; }
    DocumentFindSession& documentFind() override { return m_find; }
    FileTypeFacts fileTypeFacts(const std::filesystem::path& url) const override {
        return FileTypeFacts::inferred(url, m_item.mediaKind, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline>) override {}
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats> stats) override {
        if (stats == m_stats) return;
        m_stats = stats;
        if (changed) changed("readingStats");
    }
    void performDocumentLinkAction(const QUrl&, const std::filesystem::path&) override {}

    const std::optional<DocumentReadingStats>& stats() const { return m_stats; }
    std::function<void(const char*)> changed;

private:
    FileItem m_item;
    std::optional<ViewerRetrievalState> m_retrieval;
    DocumentFindSession m_find;
    std::optional<DocumentReadingStats> m_stats;
};

Json choiceJson(const DocumentContentChoice& choice) {
    Json identifiers = Json::array();
    if (!choice.identifier.empty()) identifiers.push_back(choice.identifier);
    if (choice.addressIdentifier) identifiers.push_back(*choice.addressIdentifier);
    Json out = {{"kind", rawValue(choice.kind)},
                {"title", choice.title},
                {"lines", choice.lines},
                {"identifiers", identifiers},
                {"actions", rawValue(choice.actions)}};
    if (!choice.message.empty()) out["message"] = choice.message;
    if (choice.renderer) out["renderer"] = documentRendererRaw(*choice.renderer);
    if (choice.linkAddress) out["linkAddress"] = *choice.linkAddress;
    if (choice.retrievalStatus)
        out["retrievalStatus"] =
            *choice.retrievalStatus == ViewerRetrievalState::Status::retrieving ? "retrieving" : "failed";
    return out;
}

Json textStateJson(const TextState& state) {
    Json out = {{"kind", rawValue(state.kind)}};
    if (state.isLoaded()) {
        const QString text = documentText(*state.document);
        const QList<uint> codePoints = text.left(400).toUcs4();
        out["length"] = text.size();
        out["prefix"] = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.data()),
                                          std::min<qsizetype>(codePoints.size(), 200))
                            .toStdString();
    }
    if (state.kind == TextState::Kind::failed) out["message"] = state.message;
    return out;
}

Json snapshot(const DocumentViewerController& viewer, const SingleFileHost& host) {
    Json finished = Json::array();
    for (const auto& record : viewer.openTimeline().finished())
        finished.push_back({{"url", shown(record.url)}, {"outcome", rawValue(record.outcome)}});
    const auto facts = viewer.currentFileFacts();
    return {{"content", choiceJson(viewer.contentChoice())},
            {"textState", textStateJson(viewer.textState())},
            {"loadedURL", optionalPath(viewer.loadedURL())},
            {"readingStats", host.stats() ? Json{{"words", host.stats()->words}} : Json(nullptr)},
            {"openTimeline", {{"current", optionalPath(viewer.openTimeline().current())}, {"finished", finished}}},
            {"fileFacts", facts ? Json{{"launchKind", rawValue(facts->launchKind)},
                                       {"isCloudPlaceholder", facts->isCloudPlaceholder},
                                       {"linkAddress", facts->linkAddress ? Json(*facts->linkAddress) : Json(nullptr)}}
                                : Json(nullptr)}};
}

}  // namespace document_view

TOVRIN_DEV_COMMAND("document view",
                   "Run the document viewer's controller on FILE as the selected item [--renderer RAW] (the item's "
                   "recorded renderer) [--retrieving] (a retrieval record names it) [--watch SECONDS] (stay, one JSON "
                   "line per change); prints the content choice, text state, reading statistics, open timeline and "
                   "file facts",
                   {"retrieving"}, [](Arguments& a) {
    using namespace document_view;
    const std::string file = a.positional(1, "document view FILE [--renderer RAW] [--watch SECONDS] [--retrieving]")[0];
    std::optional<DocumentRenderer> renderer;
    if (const auto raw = a.value("renderer")) {
        renderer = documentRendererFromRaw(*raw);
        if (!renderer) throw CommandError("--renderer takes a renderer's raw value, such as nativeMarkdown", 2);
    }
    const std::optional<double> watch = a.optionalDouble("watch");
    if (watch && !(*watch >= 0 && *watch <= 3600)) throw CommandError("--watch takes 0 to 3600 seconds", 2);

    ensureCoreApplication();
    std::error_code error;
    const bool isDirectory = std::filesystem::is_directory(file, error);
    const MediaClassification classified = classifyMediaKind(file, std::nullopt, isDirectory);
    const std::filesystem::path path(file);
    SingleFileHost host(FileItem::placeholder(path, shown(path.filename()), isDirectory, classified.kind, false,
                                              renderer ? renderer : classified.renderer),
                        a.has("retrieving"));
    DocumentViewerController viewer(host);

    const auto settle = [&viewer] {
        QElapsedTimer clock;
        clock.start();
        while (viewer.isBusy() && clock.elapsed() < 30'000) awaitEvents();
    };
    viewer.appear();
    settle();
    if (!watch) {
        printJson(snapshot(viewer, host));
        viewer.disappear();
        return 0;
    }

    std::cout << json::encodeCompact(snapshot(viewer, host)) << std::endl;
    const auto report = [&](const char* name) {
        Json line = snapshot(viewer, host);
        line["changed"] = name;
        std::cout << json::encodeCompact(line) << std::endl;
    };
    host.changed = report;
    QObject::connect(&viewer, &ObservableObject::changed, [&](PropertyId id) {
        report(DocumentViewerProperty::name(DocumentViewerProperty::Id(id)));
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(*watch * 1000)) awaitEvents();
    QObject::disconnect(&viewer, nullptr, nullptr, nullptr);
    host.changed = nullptr;
    viewer.disappear();
    return 0;
});
