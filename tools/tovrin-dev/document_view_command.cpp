// The document viewer's controller on one selected file, without a window:
// the content choice, the text state, the reading statistics, the open
// timeline and the file facts; with --watch it stays and prints a line per
// change, so a script can edit the file meanwhile. The presentation too:
// Rendered or Raw (--raw on|off stores the application-wide choice through
// an application state on --config-dir), the displayed document, the
// fallback notice, the Markdown rendering with its banner, outline and a
// pending outline jump (--pending-anchor), and the table choice (--table,
// --separator).
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/documentviewer/document_word_count.h"
#include "Tovrin/files/document_kind.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>

#include "TovrinInteractionTypes/interaction_id.h"

#include <iostream>
#include <map>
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
    // The record takes its address from m_item because the parameter has been moved from by then.
    // Without the flag there is no record at all.
    SingleFileHost(FileItem item, bool retrieving, AppState* state) : m_item(std::move(item)), m_state(state) {
        if (retrieving) m_retrieval = ViewerRetrievalState::retrieving(m_item.url, std::nullopt);
    }
    std::optional<FileItem> selectedItem() const override { return m_item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return m_retrieval; }
    DocumentFindSession& documentFind() override { return m_find; }
    // Judged from the path and the item's recorded media kind; the two further facts are left
    // unset.
    FileTypeFacts fileTypeFacts(const std::filesystem::path& url) const override {
        return FileTypeFacts::inferred(url, m_item.mediaKind, std::nullopt, std::nullopt);
    }
    // Outline updates are dropped here, since the output asks the controller for its outline
    // directly.
    void setDocumentOutline(std::optional<DocumentOutline>) override {}
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats> stats) override {
        // Equal statistics end here, so a watching script gets no line when a reload leaves the
        // count as it was.
        if (stats == m_stats) return;
        m_stats = stats;
        if (changed) changed("readingStats");
    }
    void performDocumentLinkAction(const QUrl&, const std::filesystem::path&) override {}

    // The Rendered/Raw choice is the application state's, when there is one.
    bool showsRawDocument(DocumentRenderer renderer) const override {
        // Without an application state the base class decides.
        return m_state ? m_state->viewers().showsRawDocument(renderer) : DocumentViewerHost::showsRawDocument(renderer);
    }
    // Without an application state the choice is dropped. The command builds a state whenever
    // --raw is given, so that option is stored.
    void setShowsRawDocument(bool raw, DocumentRenderer renderer) override {
        if (m_state) m_state->viewers().setShowsRawDocument(raw, renderer);
    }
    // Holds the --pending-anchor target until the setter replaces or clears it. The output tells
    // whether one is still waiting here and, separately, which jumps were made.
    std::optional<DocumentOutline::Target> pendingOutlineTarget() const override { return m_pending; }
    void setPendingOutlineTarget(std::optional<DocumentOutline::Target> target) override { m_pending = target; }
    // Recorded: there is no document view to move.
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override { m_jumps.push_back(target); }

    const std::optional<DocumentReadingStats>& stats() const { return m_stats; }
    const std::vector<DocumentOutline::Target>& jumps() const { return m_jumps; }
    // Empty until the command starts watching, and emptied again before the viewer is closed, so
    // callers test it first. It gets the name of what changed.
    std::function<void(const char*)> changed;

private:
    FileItem m_item;
    std::optional<ViewerRetrievalState> m_retrieval;
    DocumentFindSession m_find;
    std::optional<DocumentReadingStats> m_stats;
    // Borrowed, and null unless --raw or --config-dir is given. The command declares the state
    // before the host, so it is destroyed after it.
    AppState* m_state;
    std::optional<DocumentOutline::Target> m_pending;
    std::vector<DocumentOutline::Target> m_jumps;
};

// The first lines of a text, each within 200 characters.
Json firstLines(const QString& text, qsizetype count) {
    Json lines = Json::array();
    // Looks at no more than the first 8000 UTF-16 units, so a huge document is not split whole.
    // Two opening lines of 5000 units each give two entries: the second is cut at the window's
    // end, and both are then shortened to 200. Empty lines count towards the limit.
    for (const QStringView line : QStringView(text).left(8000).split(u'\n')) {
        if (lines.size() >= std::size_t(count)) break;
        lines.push_back(line.left(200).toString().toStdString());
    }
    return lines;
}

// Gives null while nothing is displayed. Any document that is not rich text is reported as
// "plain", structured ones included.
Json displayedJson(const std::optional<LoadedTextDocument>& document) {
    if (!document) return nullptr;
    const bool rich = document->kind() == LoadedTextDocument::Case::richText;
    const QString text = rich ? document->richTextDocument()->plainText() : documentText(*document);
    return {{"kind", rich ? "richText" : "plain"}, {"firstLines", firstLines(text, 8)}};
}

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json separatorJson(const QString& separator) {
    return {{"character", separator.toStdString()}, {"name", delimiterDisplayName(separator.toStdString())}};
}

// The states are tested from most to least complete: "whole" once an outline exists for the
// requested source, "opening" while just the start is shown, "rendering" before either. Without a
// render request it stays "none". The source is passed along so that a result for an earlier text
// does not count for the present one.
Json markdownJson(const DocumentViewerController& viewer) {
    const auto request = viewer.markdownRenderRequest();
    const char* state = "none";
    if (request) {
        if (viewer.markdown().currentOutline(request->source)) state = "whole";
        else if (viewer.markdown().isShowingOpening(request->source)) state = "opening";
        else state = "rendering";
    }
    // The viewer has one notice banner for several purposes. Its text is passed on only when it is
    // the one about rendering the rest; any other gives null here.
    const auto banner = viewer.noticeBanner();
    const auto outline = viewer.renderedMarkdownOutline();
    return {{"state", state},
            {"banner", banner && banner->identifier == InteractionID::Document::renderingRest ? Json(banner->text)
                                                                                               : Json(nullptr)},
            {"outlineEntries", outline ? Json(outline->entries.size()) : Json(nullptr)}};
}

Json presentationJson(const DocumentViewerController& viewer, const SingleFileHost& host, const AppState* state) {
    const DocumentTableChoice& table = viewer.tableChoice();
    const DocumentTableControls controls = viewer.tableControls();
    // Stays null until a separator has been detected. After that the separator in effect, the
    // detected one and the override are given side by side, so a script can see whether the choice
    // came from the text or from the user.
    Json tableJson = nullptr;
    if (table.detection)
        tableJson = {{"basis", rawValue(table.detection->basis)},
                     {"separator", separatorJson(table.effectiveSeparator())},
                     {"detectedSeparator", separatorJson(table.detection->separator)},
                     {"fieldCount", table.detection->fieldCount},
                     {"override", table.override ? separatorJson(*table.override) : Json(nullptr)},
                     {"showsTextAsTable", table.showsTextAsTable},
                     {"shownAsTable", controls.tableShown},
                     {"showAsOffered", controls.showsModePicker},
                     {"delimiterLabel", "Delimiter: " + delimiterDisplayName(table.effectiveSeparator().toStdString())}};
    // Null means there is no application state to ask; an empty list means there is one, with no
    // kind set to Raw.
    Json raw = nullptr;
    if (state)
        raw = Json(std::vector<std::string>(state->viewers().rawDocumentRenderers().begin(),
                                            state->viewers().rawDocumentRenderers().end()));
    Json markdown = markdownJson(viewer);
    Json jumps = Json::array();
    // Only jumps to a named anchor are listed; a target of another kind is skipped.
    for (const auto& target : host.jumps())
        if (const auto* anchor = std::get_if<DocumentOutline::Anchor>(&target)) jumps.push_back(anchor->name);
    markdown["pendingOutlineTarget"] = {{"pending", host.pendingOutlineTarget().has_value()}, {"jumps", jumps}};
    return {{"hasChoice", viewer.hasPresentationChoice()},
            {"showsRaw", viewer.showsRaw()},
            {"rawDocumentRenderers", raw},
            {"displayedDocument", displayedJson(viewer.displayedDocument())},
            {"fallbackNotice", optionalText(viewer.formatFallbackMessage())},
            {"markdown", markdown},
            {"table", tableJson}};
}

// An absent option gives no value, which is not the same as off: the command then leaves the
// present choice alone. Any other word, such as "yes", is an error with exit code 2.
std::optional<bool> onOff(Arguments& a, const char* name) {
    const auto value = a.value(name);
    if (!value) return std::nullopt;
    if (*value == "on") return true;
    if (*value == "off") return false;
    throw CommandError(std::string("--") + name + " takes on or off", 2);
}

// The identifiers come out as a list of none, one or two. Fields that do not apply are left out of
// the object instead of being set to null, so a reader has to test for the key.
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
    // The status is reported as one of two words: anything other than retrieving is given as
    // "failed".
    if (choice.retrievalStatus)
        out["retrievalStatus"] =
            *choice.retrievalStatus == ViewerRetrievalState::Status::retrieving ? "retrieving" : "failed";
    return out;
}

Json textStateJson(const TextState& state) {
    Json out = {{"kind", rawValue(state.kind)}};
    if (state.isLoaded()) {
        const QString text = documentText(*state.document);
        // The prefix is at most 200 code points. One takes up to two UTF-16 units, so 400 units
        // are enough: 200 emoji fill them exactly, while 400 plain letters give 400 code points,
        // cut to 200 below. A pair split at the 400th unit can only fall after the 200th code
        // point, so half a character is never printed. The length above it counts UTF-16 units of
        // the whole text.
        const QList<uint> codePoints = text.left(400).toUcs4();
        out["length"] = text.size();
        out["prefix"] = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.data()),
                                          std::min<qsizetype>(codePoints.size(), 200))
                            .toStdString();
    }
    if (state.kind == TextState::Kind::failed) out["message"] = state.message;
    return out;
}

// Collects the full state into one object. Both the single output and the watch lines are made
// here, so they have the same shape apart from the key each adds.
Json snapshot(const DocumentViewerController& viewer, const SingleFileHost& host, const AppState* state) {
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
                                : Json(nullptr)},
            {"presentation", presentationJson(viewer, host, state)}};
}

}  // namespace document_view

// The option values are checked first, so a bad one fails before anything is built. Then come the
// GUI application, the application state if needed, the host and the viewer, each used by the
// later ones and destroyed in reverse. The file is opened and left to settle, the presentation
// options are applied and it settles again. Last, the state is printed once, or the command stays
// and prints a line per change.
TOVRIN_DEV_COMMAND("document view",
                   "Run the document viewer's controller on FILE as the selected item [--renderer RAW] (the item's "
                   "recorded renderer) [--retrieving] (a retrieval record names it) [--watch SECONDS] (stay, one JSON "
                   "line per change) [--config-dir D] (an application state's preferences) [--raw on|off] (stored "
                   "for the renderer's kind) [--table on|off] [--separator ,|tab|;|'|'] [--pending-anchor NAME]; "
                   "prints the content choice, text state, reading statistics, open timeline, file facts and the "
                   "presentation",
                   {"retrieving"}, [](Arguments& a) {
    using namespace document_view;
    const std::string file = a.positional(1, "document view FILE [--renderer RAW] [--watch SECONDS] [--retrieving]")[0];
    std::optional<DocumentRenderer> renderer;
    if (const auto raw = a.value("renderer")) {
        renderer = documentRendererFromRaw(*raw);
        if (!renderer) throw CommandError("--renderer takes a renderer's raw value, such as nativeMarkdown", 2);
    }
    const std::optional<double> watch = a.optionalDouble("watch");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Zero
    // is allowed and ends after the first line.
    if (watch && !(*watch >= 0 && *watch <= 3600)) throw CommandError("--watch takes 0 to 3600 seconds", 2);

    const std::optional<bool> raw = onOff(a, "raw");
    const std::optional<bool> table = onOff(a, "table");
    std::optional<QString> separator;
    if (const auto given = a.value("separator")) {
        // A tab is awkward to type in a shell, so the word stands for the character; the others
        // stand for themselves.
        const std::map<std::string, QString> separators{{",", ","}, {"tab", "\t"}, {";", ";"}, {"|", "|"}};
        const auto found = separators.find(*given);
        if (found == separators.end()) throw CommandError("--separator takes ',', tab, ';' or '|'", 2);
        separator = found->second;
    }

    // Markdown renders with fonts: a GUI application, offscreen without a display.
    preferOffscreenWithoutDisplay();
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are
    // static. One is made only if no application exists yet.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    std::optional<QGuiApplication> app;
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    // An application state only where the Rendered/Raw choice is read or stored.
    test::TempFolder scratch;
    // Declared after the scratch folder and before the state, so the state goes first, then its
    // services, then the folder they use.
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    if (raw || a.value("config-dir")) {
        // With --config-dir the preferences are read from and kept in that folder; otherwise they
        // go to the scratch folder. The support data is in scratch either way.
        const std::filesystem::path config =
            a.value("config-dir") ? std::filesystem::path(*a.value("config-dir")) : scratch / "config";
        try {
            services = std::make_unique<test::AppStateServices>(
                scratch / "support", config,
                test::AppStateServices::Options{.withLibrary = false, .withVisualSearch = false, .takesLease = false});
            state = services->makeState();
        } catch (const std::exception& failure) {
            throw CommandError(std::string("the application state could not be built: ") + failure.what());
        }
    }
    // The overload with an error code does not throw for a missing file. It counts as no
    // directory, and the viewer then reports on it as it would on any selected item.
    std::error_code error;
    const bool isDirectory = std::filesystem::is_directory(file, error);
    const MediaClassification classified = classifyMediaKind(file, std::nullopt, isDirectory);
    const std::filesystem::path path(file);
    // A renderer named on the command line takes the place of the one the classification picked;
    // the media kind remains the classified one.
    SingleFileHost host(FileItem::placeholder(path, shown(path.filename()), isDirectory, classified.kind, false,
                                              renderer ? renderer : classified.renderer),
                        a.has("retrieving"), state.get());
    // Set before the viewer exists, so the target is already waiting when the document opens.
    if (const auto anchor = a.value("pending-anchor")) host.setPendingOutlineTarget(DocumentOutline::Anchor{*anchor});
    DocumentViewerController viewer(host);

    // The load and word count, then a Markdown render asked for: the whole of it.
    const auto settle = [&viewer] {
        // Runs events until the viewer is idle and a requested Markdown rendering has its outline.
        // Each call gives up after 30 seconds without an error, and what is printed then shows the
        // unfinished state.
        QElapsedTimer clock;
        clock.start();
        const auto rendering = [&viewer] {
            const auto request = viewer.markdownRenderRequest();
            return request && !viewer.markdown().currentOutline(request->source);
        };
        while ((viewer.isBusy() || rendering()) && clock.elapsed() < 30'000) awaitEvents();
    };
    // Every Markdown state on the way, with its banner.
    Json markdownSteps = Json::array();
    // Connected before the viewer appears, so the earliest states are caught. A step equal to the
    // one before is dropped: opening, opening, whole is recorded as opening, whole.
    QObject::connect(&viewer, &ObservableObject::changed, [&](PropertyId id) {
        if (id != DocumentViewerProperty::markdown) return;
        Json step = markdownJson(viewer);
        if (markdownSteps.empty() || markdownSteps.back() != step) markdownSteps.push_back(step);
    });
    viewer.appear();
    settle();
    // The options go through the viewer's own setters after the first load has settled, so they
    // act as changes to an open document. They may start new work, hence the second wait.
    if (raw) viewer.setShowsRaw(*raw);
    if (table) viewer.setShowsTextAsTable(*table);
    if (separator) viewer.setTableDelimiter(*separator);
    settle();
    // Ends the recording of Markdown steps. With a null receiver, everything connected to the
    // viewer's signals is cut off; the watch below makes its own connection.
    QObject::disconnect(&viewer, nullptr, nullptr, nullptr);
    if (!watch) {
        Json out = snapshot(viewer, host, state.get());
        out["presentation"]["markdownSteps"] = markdownSteps;
        printJson(out);
        viewer.disappear();
        return 0;
    }

    // The first line has no "changed" key, which sets it apart from those that follow. Compact
    // encoding keeps each state on one line, and endl flushes, so a script reading from a pipe
    // gets it at once.
    std::cout << json::encodeCompact(snapshot(viewer, host, state.get())) << std::endl;
    const auto report = [&](const char* name) {
        Json line = snapshot(viewer, host, state.get());
        line["changed"] = name;
        std::cout << json::encodeCompact(line) << std::endl;
    };
    // Changes arrive by two routes: reading statistics, which the viewer writes to the host, and
    // the viewer's own properties through its signal. Both print the full state with the name of
    // what changed.
    host.changed = report;
    QObject::connect(&viewer, &ObservableObject::changed, [&](PropertyId id) {
        report(DocumentViewerProperty::name(DocumentViewerProperty::Id(id)));
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(*watch * 1000)) awaitEvents();
    // Both routes are closed before the viewer disappears, so closing it prints no further lines
    // and the last one describes the open document.
    QObject::disconnect(&viewer, nullptr, nullptr, nullptr);
    host.changed = nullptr;
    viewer.disappear();
    return 0;
});
