#pragma once
// The state behind the document viewer's main view: for the selected item it
// keeps its own records (reset on every change of selection), loads native
// documents off the main thread, keeps the loaded content current while the
// file changes on disk, gathers the file's facts (launch kind, cloud
// placeholder, the address of an address file) and counts the words of
// plain, rich and Markdown text for the inspector. The content choice reads
// all of it.
//
//   DocumentViewerController viewer(host);
//   viewer.appear();              // the reset, then the load, the facts and the change watch
//   host.select(other);
//   viewer.hostChanged();          // reset; reload when the file (or its retrieval) changed
//   viewer.contentChoice().kind    // text, web, a notice, ...
//
// Stale work is dropped without counters: each piece belongs to a task named
// for what it started for (the load key with the exact path; the exact path
// for the watch, the facts and the word count), the task is cancelled when
// that changes or the viewer disappears, and a result is applied only while
// its task stands and the selected item still has exactly the path the work
// began with. Every file-system read (content, revision stamp, launch kind,
// address) runs on a worker, so a hung network mount never stalls the main
// thread; a path whose stamp read is outstanding gets no second one.
//
// Main thread only; one change signal (ObservableObject::changed) with a
// DocumentViewerProperty id.

#include "Tovrin/documentrendering/document_content_revision.h"
#include "Tovrin/documentrendering/document_open_timeline.h"
#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentviewer/document_content_choice.h"
#include "Tovrin/documentviewer/document_presentation.h"
#include "Tovrin/documentviewer/document_viewer_host.h"
#include "Tovrin/documentviewer/document_viewer_values.h"
#include "Tovrin/documentviewer/markdown_presentation_model.h"
#include "Tovrin/documentviewer/markdown_render_scheduler.h"
#include "Tovrin/documentviewer/pdf_check_race.h"
#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

struct DocumentViewerProperty {
    enum Id : PropertyId {
        textState = 1,
        loadedURL,
        loadedRevision,
        webFailure,
        anchorMessage,
        lockedPDF,
        checkedPDF,
        quickLookURL,
        fileFacts,
        pendingLaunch,
        shownDocument,
        shownImages,
        table,         // the table choice
        markdown,      // the Markdown rendering or its opening
        presentation,  // a Rendered/Raw choice, the text size or a pending outline target
    };
    // "textState", "loadedURL", ...: the property's own name.
    static const char* name(Id id);
};

class DocumentViewerController final : public ObservableObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kChangeWatchInterval{1000};

    // The reads, each on a worker. Tests replace them to count, block or fail.
    struct Services {
        std::shared_ptr<TaskLauncher> launcher;  // its own, four threads
        std::shared_ptr<DelayTimer> timer;       // makeEventLoopDelayTimer()
        // DocumentContentRevision::current
        std::function<std::optional<DocumentContentRevision>(const std::filesystem::path&)> readRevision;
        // LoadedTextDocument::read without the cloud refusal
        std::function<TextDocumentLoad(const std::filesystem::path&, DocumentRenderer)> readDocument;
        // classifyFileLaunch with the default opener's desktop-file id
        std::function<FileLaunchKind(const std::filesystem::path&)> launchKind;
        // readLinkAddress
        std::function<std::optional<std::string>(const std::filesystem::path&)> readLinkAddress;
        // documentFileSummary
        std::function<std::optional<std::string>(const std::filesystem::path&)> readFileSummary;
        // The PDF check of web documents (DocumentFailureDescription::pdfOpeningState),
        // raced against pdfCheckLimit on the timer.
        PdfCheckRace::Opener openPDF;
        std::chrono::milliseconds pdfCheckLimit = PdfCheckRace::kLimit;
        // readWebOutline
        std::function<std::optional<DocumentOutline>(const std::filesystem::path&)> readWebOutline;
        // The Markdown style at a text size (the view's comes from the design
        // snapshot; without one, the default fonts at that size).
        std::function<MarkdownRenderStyle(double textSize)> markdownStyle;
        // The parse, the render and the picture pass (MarkdownImages::embedImages
        // under the system's picture policy unless given).
        MarkdownPresentationModel::Operations markdownOperations;
        // The UI-testing run mode: shown documents are recorded for the probes.
        bool uiTesting = false;
        DocumentOpenPerformance performance = DocumentOpenPerformance::shared();
    };

    explicit DocumentViewerController(DocumentViewerHost& host, QObject* parent = nullptr);
    DocumentViewerController(DocumentViewerHost& host, Services services, QObject* parent = nullptr);
    ~DocumentViewerController() override;

    // At most kFileLinkReadLimitBytes of a regular file (a FIFO or device is
    // never opened for reading), then fileLinkAddress with its extension.
    // None for anything unreadable. Any thread but the main one.
    static std::optional<std::string> readLinkAddress(const std::filesystem::path& url);
    // The h1-h6 headings (with ids) of the first kTextDocumentSizeLimit bytes
    // of a regular file, decoded as a text document is; none when the file
    // cannot be read or decoded or has no such heading. Any thread but the
    // main one; never fetches anything.
    static std::optional<DocumentOutline> readWebOutline(const std::filesystem::path& url);

    // Coming on screen: the selection reset once, then the load task, the
    // facts and the change watch. Leaving it: every task cancelled, the open
    // superseded, the inspector's outline, position and statistics cleared.
    void appear();
    void disappear();
    bool isAppeared() const { return m_appeared; }
    // To be called after the host's selection or retrieval record changed:
    // the reset when the selected item's exact path changed, the load task
    // restarted when its key or the exact path changed.
    void hostChanged();

    // ---- State
    const TextState& textState() const { return m_textState.get(); }
    const std::optional<std::filesystem::path>& loadedURL() const { return m_loadedURL.get(); }
    const std::optional<DocumentContentRevision>& loadedRevision() const { return m_loadedRevision.get(); }
    const std::optional<DocumentPreviewError>& webFailure() const { return m_webFailure.get(); }
    const std::optional<std::string>& anchorMessage() const { return m_anchorMessage.get(); }
    void setAnchorMessage(std::optional<std::string> message) { m_anchorMessage.set(std::move(message)); }
    const std::optional<std::filesystem::path>& lockedPDF() const { return m_lockedPDF.get(); }
    void setLockedPDF(std::optional<std::filesystem::path> url) { m_lockedPDF.set(std::move(url)); }
    const std::optional<std::filesystem::path>& checkedPDF() const { return m_checkedPDF.get(); }
    void setCheckedPDF(std::optional<std::filesystem::path> url) { m_checkedPDF.set(std::move(url)); }
    // Not touched by a change of selection.
    const std::optional<std::filesystem::path>& quickLookURL() const { return m_quickLookURL.get(); }
    void setQuickLookURL(std::optional<std::filesystem::path> url) { m_quickLookURL.set(std::move(url)); }
    const std::optional<SelectedFileFacts>& fileFacts() const { return m_fileFacts.get(); }
    const std::optional<PendingLaunch>& pendingLaunch() const { return m_pendingLaunch.get(); }
    void setPendingLaunch(std::optional<PendingLaunch> launch) { m_pendingLaunch.set(std::move(launch)); }
    const std::string& shownDocument() const { return m_shownDocument.get(); }
    std::int64_t shownImages() const { return m_shownImages.get(); }
    const DocumentOpenTimeline& openTimeline() const { return m_openTimeline; }

    // ---- Derived
    std::optional<DocumentRenderer> effectiveRenderer() const;
    // The stored facts when they are the selected item's.
    std::optional<SelectedFileFacts> currentFileFacts() const;
    // The one view the content area shows now.
    DocumentContentChoice contentChoice() const;
    // Whether any read, count or stamp comparison is still under way (the
    // sleeping change watch does not count).
    bool isBusy() const;

    // ---- Presentation: Rendered or Raw, the table, the Markdown rendering
    // To be called after the host's raw set, text size or pending outline
    // target changed: the render asked for again, the outline published, a
    // ready jump made.
    void presentationChanged();
    // The raw test of the effective renderer (true without one); setting it
    // stores the host's application-wide choice.
    bool showsRaw() const;
    void setShowsRaw(bool raw);
    // Whether the effective renderer has the Rendered/Raw choice.
    bool hasPresentationChoice() const;

    const DocumentTableChoice& tableChoice() const { return m_table.get(); }
    void setShowsTextAsTable(bool table);
    void setTableDelimiter(const QString& separator);
    DocumentTableControls tableControls() const;

    MarkdownPresentationModel& markdown() { return m_markdown; }
    const MarkdownPresentationModel& markdown() const { return m_markdown; }
    const MarkdownRenderScheduler<MarkdownRenderRequest>& markdownRenders() const { return m_markdownRenders; }
    // The loaded Markdown text at the host's text size from loadedURL, when
    // it is shown rendered; none otherwise.
    std::optional<MarkdownRenderRequest> markdownRenderRequest() const;
    void scheduleMarkdownRender();
    bool isShowingMarkdownBeginning() const;
    // The notice of a JSON, JSON Lines or XML file shown exactly as written.
    std::optional<std::string> formatFallbackMessage() const;
    struct NoticeBanner {
        std::string text;
        std::string identifier;
        bool centred = false;
        friend bool operator==(const NoticeBanner&, const NoticeBanner&) = default;
    };
    // The opening's notice first, else the fallback notice, else none.
    std::optional<NoticeBanner> noticeBanner() const;
    // The outline of the whole rendering of the loaded Markdown text (shown
    // raw or not).
    std::shared_ptr<const DocumentOutline> renderedMarkdownOutline() const;
    // The host's pending target once the rendered Markdown has its outline.
    std::optional<DocumentOutline::Target> readyOutlineTarget() const;
    // The document the text preview shows; none while rendered Markdown has
    // no rendering yet or nothing is loaded.
    std::optional<LoadedTextDocument> displayedDocument() const;

    // ---- Handing the file to another application
    // The toolbar's open button: facts stored for the selected file, an
    // ordinary kind and no cloud placeholder.
    bool canOpenInDefaultApplication() const;
    void openInDefaultApplication();
    struct OpenWithEntry {
        std::string applicationId;
        std::string name;
        std::string label;  // the name, " (default)" after the first
        friend bool operator==(const OpenWithEntry&, const OpenWithEntry&) = default;
    };
    static constexpr const char* kDefaultSuffix = " (default)";
    static constexpr const char* kNoApplication = "No app can open this file";
    // The host's applications for the file, each id once, the default first.
    std::vector<OpenWithEntry> openWithEntries(const std::filesystem::path& url) const;
    // Opens at once when the selected file's facts say ordinary; otherwise
    // (a risky kind, or no facts yet) the confirmation waits in pendingLaunch.
    void launch(const std::string& applicationId, const std::string& applicationName, const std::filesystem::path& url);
    // The confirmation's Open: the pending launch goes ahead and is cleared.
    void confirmPendingLaunch();

    // ---- Reports of the previews
    // A section jump: found clears the message, else "No section named #…".
    void reportAnchorResult(const std::string& fragment, bool found);
    static std::string missingSectionMessage(const std::string& fragment);
    void documentShown(const std::optional<std::filesystem::path>& url);
    void imagesShown(std::int64_t count);
    void anchorInView(const std::optional<std::string>& anchor);
    void webPreviewFailed(const DocumentPreviewError& error, const std::filesystem::path& url);
    void textLinkActivated(const QUrl& link);
    void webLinkActivated(const QUrl& link, const std::filesystem::path& documentURL);

private:
    struct LoadRequest {
        DocumentLoadKey key;
        std::filesystem::path url;  // exactly as the item holds it
        DocumentRenderer renderer = DocumentRenderer::nativeText;
        friend bool operator==(const LoadRequest&, const LoadRequest&) = default;
    };
    struct LoadOutcome {
        std::optional<DocumentContentRevision> revision;  // read just before the content
        std::shared_ptr<TextDocumentLoad> load;
    };
    using LoadTask = KeyedTask<LoadRequest, LoadOutcome>;

    std::optional<std::filesystem::path> selectedURL() const;
    void selectionChanged();
    void refreshFileFacts();
    void updateLoadTask();
    std::optional<LoadRequest> loadableRequest() const;
    LoadOutcome readForLoad(const LoadRequest& request) const;
    void applyLoad(const LoadRequest& request, LoadOutcome outcome);
    void countWords(const std::filesystem::path& url, const QString& text);
    // The check of a web document, started once per load key (PDFs opened,
    // other web documents read for their headings).
    void updateWebCheck();
    void applyWebCheck(const std::filesystem::path& url, std::stop_token stop, PdfCheckResult result);

    void restartWatch();
    void sleepThenCheck(std::stop_token stop, std::filesystem::path url);
    void checkForChange(std::stop_token stop, std::filesystem::path url);
    std::optional<DocumentContentRevision> comparisonStamp() const;

    bool isMarkdownLoaded() const;
    void publishOutline();
    void applyPendingOutlineTarget();
    void markdownChanged();

    // Runs work on a worker and apply back on the main thread while this
    // controller lives and stop has not been requested.
    template <typename Result>
    void offThread(const char* name, std::stop_token stop, std::function<Result()> work,
                   std::function<void(Result)> apply);

    DocumentViewerHost& m_host;
    std::shared_ptr<TaskLauncher> m_launcher;
    std::shared_ptr<DelayTimer> m_timer;
    Services m_services;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    bool m_appeared = false;
    std::optional<std::optional<std::filesystem::path>> m_selection;  // the exact path last reset for
    std::stop_source m_factsStop;
    std::stop_source m_watchStop;
    std::stop_source m_webCheckStop;
    std::optional<LoadRequest> m_webCheck;  // what the running check is for
    bool m_webCheckPending = false;          // its result not yet applied
    std::set<std::filesystem::path> m_stampReadsInFlight;
    // The stamp read before the last failed load: a failed file that changes
    // again is read again (a grown file trimmed back recovers).
    std::optional<DocumentContentRevision> m_failedRevision;
    int m_workInFlight = 0;      // offThread work not yet back
    bool m_loadPending = false;  // the load task's result not yet applied

    Property<TextState> m_textState{*this, DocumentViewerProperty::textState};
    Property<std::optional<std::filesystem::path>> m_loadedURL{*this, DocumentViewerProperty::loadedURL};
    Property<std::optional<DocumentContentRevision>> m_loadedRevision{*this, DocumentViewerProperty::loadedRevision};
    Property<std::optional<DocumentPreviewError>> m_webFailure{*this, DocumentViewerProperty::webFailure};
    Property<std::optional<std::string>> m_anchorMessage{*this, DocumentViewerProperty::anchorMessage};
    Property<std::optional<std::filesystem::path>> m_lockedPDF{*this, DocumentViewerProperty::lockedPDF};
    Property<std::optional<std::filesystem::path>> m_checkedPDF{*this, DocumentViewerProperty::checkedPDF};
    Property<std::optional<std::filesystem::path>> m_quickLookURL{*this, DocumentViewerProperty::quickLookURL};
    Property<std::optional<SelectedFileFacts>> m_fileFacts{*this, DocumentViewerProperty::fileFacts};
    Property<std::optional<PendingLaunch>> m_pendingLaunch{*this, DocumentViewerProperty::pendingLaunch};
    Property<std::string> m_shownDocument{*this, DocumentViewerProperty::shownDocument};
    Property<std::int64_t> m_shownImages{*this, DocumentViewerProperty::shownImages};
    Property<DocumentTableChoice> m_table{*this, DocumentViewerProperty::table};
    MarkdownPresentationModel m_markdown;
    MarkdownRenderScheduler<MarkdownRenderRequest> m_markdownRenders;
    // The Markdown outline last handed to the host (none published yet: the
    // outer optional is empty).
    std::optional<std::shared_ptr<const DocumentOutline>> m_publishedMarkdownOutline;
    DocumentOpenTimeline m_openTimeline;

    std::unique_ptr<LoadTask> m_loadTask;
};

}  // namespace tovrin
