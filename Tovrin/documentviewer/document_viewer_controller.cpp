/*
 * Drives the document viewer for the host's selected file: it loads text, checks web documents and
 * PDFs, collects file facts, watches for changes on disk and keeps the host's outline and reading
 * statistics current. hostChanged is the hub: it resets state when the selected path differs, then
 * lets the load, web check, Markdown rendering and outline steps compare their own keys and act
 * only on a difference. Slow work runs on the launcher and its results return to the main thread,
 * where they are checked against the current selection before they are used. Work starts with
 * appear and is stopped by disappear.
 */
#include "Tovrin/documentviewer/document_viewer_controller.h"

#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentviewer/document_word_count.h"
#include "Tovrin/externalopen/document_failure_description.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/shown_file_name.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace tovrin {

namespace {

// The order is that of the DocumentViewerProperty ids, which name() turns into an index. A new
// property needs its name at the matching place.
const char* const kPropertyNames[] = {"textState",  "loadedURL",    "loadedRevision", "webFailure",
                                      "anchorMessage", "lockedPDF", "checkedPDF",     "quickLookURL",
                                      "fileFacts",  "pendingLaunch", "shownDocument", "shownImages",
                                      "table",      "markdown",      "presentation"};

// Fills in only what the caller left empty, so a test can replace a single service and keep the
// real ones for the rest.
DocumentViewerController::Services completed(DocumentViewerController::Services services) {
    if (!services.launcher) services.launcher = std::make_shared<TaskLauncher>(4);
    if (!services.timer) services.timer = makeEventLoopDelayTimer();
    if (!services.readRevision) services.readRevision = &DocumentContentRevision::current;
    if (!services.readDocument) {
        // performance is copied into the lambda because services itself is returned and moved on;
        // a reference to it would dangle.
        services.readDocument = [performance = services.performance](const std::filesystem::path& url,
                                                                     DocumentRenderer renderer) {
            TextDocumentLoadOptions options;
            options.checkCloudPlaceholder = false;  // the viewer loads placeholders with native renderers
            options.performance = performance;
            return LoadedTextDocument::read(url, renderer, options);
        };
    }
    if (!services.launchKind) {
        services.launchKind = [](const std::filesystem::path& url) {
            const auto opener = defaultFileOpener(url.native());
            return classifyFileLaunch(url.native(), opener ? std::optional(opener->id) : std::nullopt);
        };
    }
    if (!services.readLinkAddress) services.readLinkAddress = &DocumentViewerController::readLinkAddress;
    if (!services.readFileSummary) services.readFileSummary = &documentFileSummary;
    if (!services.openPDF) services.openPDF = &DocumentFailureDescription::pdfOpeningState;
    if (!services.readWebOutline) services.readWebOutline = &DocumentViewerController::readWebOutline;
    // The viewer shows the pictures the policy allows; the model alone embeds none.
    if (!services.markdownOperations.embedImages) {
        services.markdownOperations.embedImages = [](QTextDocument& text, const std::filesystem::path& document) {
            MarkdownImages::embedImages(text, document.string());
        };
    }
    if (!services.markdownStyle) {
        services.markdownStyle = [](double textSize) {
            MarkdownRenderStyle style;
            style.baseFontSize = textSize;
            // The size is set on all three fonts, so emphasized and monospaced text scales along
            // with the body text.
            for (QFont* font : {&style.body, &style.emphasized, &style.monospaced}) font->setPointSizeF(textSize);
            style.emphasized.setBold(true);
            style.monospaced.setStyleHint(QFont::Monospace);
            return style;
        };
    }
    return services;
}

// At most limit bytes from the start of a regular file (a FIFO or device is
// never opened for reading); none when it cannot be opened or a read fails.
std::optional<std::string> readRegularFilePrefix(const std::filesystem::path& url, std::size_t limit) {
    std::error_code error;
    const int fd = openRegularFileForReading(url, error);
    if (fd < 0) return std::nullopt;
    // The buffer is allocated at the full limit first and cut to what arrived. With a limit of 10
    // and a file of 4 bytes, the first read gives 4, the next gives 0, and the result has 4 bytes.
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal may interrupt the read before any byte arrives; that is no failure, so the same
        // read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // A read error discards the bytes already gathered, so callers never mistake a broken read for
    // a short file.
    if (failed) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

// JSON, JSON Lines, XML, delimited and web documents get no word count; their statistics stay as
// selectionChanged cleared them.
bool countsWords(DocumentRenderer renderer) {
    return renderer == DocumentRenderer::nativeText || renderer == DocumentRenderer::nativeRTF ||
           renderer == DocumentRenderer::nativeMarkdown;
}

}  // namespace

const char* DocumentViewerProperty::name(Id id) {
    // Ids start at 1. An id of 0 wraps to the largest size_t and so falls into "unknown" rather
    // than reading before the array.
    const auto index = static_cast<std::size_t>(id) - 1;
    return index < std::size(kPropertyNames) ? kPropertyNames[index] : "unknown";
}

DocumentViewerController::DocumentViewerController(DocumentViewerHost& host, QObject* parent)
    : DocumentViewerController(host, Services{}, parent) {}

DocumentViewerController::DocumentViewerController(DocumentViewerHost& host, Services services, QObject* parent)
    : ObservableObject(parent), m_host(host), m_services(completed(std::move(services))),
      m_markdown(*m_services.launcher, m_services.markdownOperations, m_services.performance),
      m_openTimeline(m_services.performance) {
    // A new rendering can bring an outline and make a waiting jump possible, so the model's
    // changes pass through markdownChanged rather than being only forwarded.
    connect(&m_markdown, &ObservableObject::changed, this, [this](PropertyId) { markdownChanged(); });
    m_launcher = m_services.launcher;
    m_timer = m_services.timer;
    // The work function holds copies of the two readers and no pointer to the controller, so it
    // can run on a worker without touching controller state. Only the second function uses this.
    m_loadTask = std::make_unique<LoadTask>(
        this, *m_launcher, "document-load",
        [readRevision = m_services.readRevision, readDocument = m_services.readDocument](
            const LoadRequest& request, std::stop_token) {
            LoadOutcome outcome;
            // Before the content: a change landing during the read is seen
            // by the next comparison.
            outcome.revision = readRevision(request.url);
            outcome.load = std::make_shared<TextDocumentLoad>(readDocument(request.url, request.renderer));
            return outcome;
        },
        [this](const LoadRequest& request, LoadOutcome outcome) {
            m_loadPending = false;
            applyLoad(request, std::move(outcome));
        });
    // Without this handler, an exception in the work would leave m_loadPending set and isBusy
    // true.
    m_loadTask->setFailureHandler([this](const LoadRequest&, std::exception_ptr) { m_loadPending = false; });
}

DocumentViewerController::~DocumentViewerController() {
    // Results that are already queued are turned away by their m_alive test; the stop requests end
    // the sleeps and spare work whose outcome nobody will use.
    m_factsStop.request_stop();
    m_watchStop.request_stop();
    m_webCheckStop.request_stop();
    m_loadTask.reset();
}

// Only the first kFileLinkReadLimitBytes are looked at, and the name's extension is handed along
// with them to find the address.
std::optional<std::string> DocumentViewerController::readLinkAddress(const std::filesystem::path& url) {
    const auto bytes = readRegularFilePrefix(url, kFileLinkReadLimitBytes);
    if (!bytes) return std::nullopt;
    return fileLinkAddress(*bytes, pathExtension(url.native()));
}

// ---- Work off the main thread

template <typename Result>
void DocumentViewerController::offThread(const char* name, std::stop_token stop, std::function<Result()> work,
                                         std::function<void(Result)> apply) {
    // Counted on the calling thread before the launch, so isBusy is already true when this
    // returns. The count drops again in the queued call, even when the work was stopped meanwhile.
    ++m_workInFlight;
    // The worker carries this as a bare pointer and must not use it. The weak pointer is what
    // tells the queued call whether the controller is still there.
    std::weak_ptr<int> alive = m_alive;
    m_launcher->launch(name, [alive, stop, work = std::move(work), apply = std::move(apply), this](std::stop_token) {
        // The result travels by shared pointer, so copying the queued callable neither copies the
        // result nor requires it to be copyable.
        auto result = std::make_shared<Result>(work());
        // qApp outlives the controller; whether it still lives is asked on
        // the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, stop, result, apply, this] {
                if (!alive.lock()) return;
                --m_workInFlight;
                // Tested after the count has dropped; returning earlier would leave isBusy true
                // for good after a cancelled job. A token made with {} can never be stopped, so
                // such work always reaches apply.
                if (stop.stop_requested()) return;
                apply(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// ---- Appearance and selection

void DocumentViewerController::appear() {
    if (m_appeared) return;
    m_appeared = true;
    // m_selection has two levels: unset means not looked at yet, while set but empty means nothing
    // is selected. Unsetting it makes hostChanged treat any selection as new, including the same
    // file or none.
    m_selection.reset();
    m_publishedMarkdownOutline.reset();
    // Starts afresh: the reset sets idle, then the load shows loading.
    m_loadTask->clear();
    m_loadTask->appear();
    hostChanged();
}

void DocumentViewerController::disappear() {
    if (!m_appeared) return;
    // Cleared before the rest, so a call below that leads back into hostChanged, publishOutline or
    // applyPendingOutlineTarget finds the viewer gone and does nothing.
    m_appeared = false;
    m_loadTask->disappear();
    m_loadPending = false;
    // These sources stay stopped. The next appearance replaces them in refreshFileFacts,
    // restartWatch and updateWebCheck.
    m_factsStop.request_stop();
    m_watchStop.request_stop();
    m_webCheckStop.request_stop();
    // Forgetting the request makes updateWebCheck see a difference next time and check the same
    // web document again.
    m_webCheck.reset();
    m_webCheckPending = false;
    m_openTimeline.finish(DocumentOpenPerformance::Outcome::superseded);
    m_markdownRenders.cancel();
    m_host.setDocumentOutline(std::nullopt);
    m_host.setDocumentOutlineCurrent(std::nullopt);
    m_host.setDocumentReadingStats(std::nullopt);
}

// May be called as often as the host likes. With an unchanged selection the reset is skipped, and
// the load, web check and outline steps return early when their own request or outline is the
// same.
void DocumentViewerController::hostChanged() {
    if (!m_appeared) return;
    const std::optional<std::filesystem::path> url = selectedURL();
    if (!m_selection || *m_selection != url) {
        m_selection = url;
        // The reset comes first, so the new load's loading state stands.
        selectionChanged();
        restartWatch();
    }
    updateLoadTask();
    updateWebCheck();
    scheduleMarkdownRender();
    publishOutline();
    applyPendingOutlineTarget();
}

std::optional<std::filesystem::path> DocumentViewerController::selectedURL() const {
    const auto item = m_host.selectedItem();
    return item ? std::optional(item->url) : std::nullopt;
}

// Puts the per-file state back to empty before new work starts, so nothing of the previous file
// shows beside the new name.
void DocumentViewerController::selectionChanged() {
    const std::optional<FileItem> item = m_host.selectedItem();
    m_textState.set(TextState::idle());
    m_loadedURL.set(std::nullopt);
    m_webFailure.set(std::nullopt);
    m_lockedPDF.set(std::nullopt);
    m_checkedPDF.set(std::nullopt);
    m_failedRevision.reset();
    // The user's Text/Table choice and override live for one selected file.
    m_table.set(DocumentTableChoice{});
    m_markdownRenders.cancel();
    m_host.documentFind().setDocument(item ? std::optional(item->url) : std::nullopt, effectiveDocumentRenderer(item));
    refreshFileFacts();
    m_anchorMessage.set(std::nullopt);
    m_host.setDocumentOutline(std::nullopt);
    // Set but null, which records that "no outline" was just published. publishOutline then stays
    // silent for files without a Markdown rendering and does not wipe the outline that
    // applyWebCheck gives a PDF or web page.
    m_publishedMarkdownOutline = std::shared_ptr<const DocumentOutline>();
    m_host.setDocumentOutlineCurrent(std::nullopt);
    m_host.setDocumentReadingStats(std::nullopt);
    // Opening is timed only for a document that has a renderer; for any other selection the
    // running measurement ends as superseded.
    if (item && item->mediaKind == MediaKind::document && effectiveDocumentRenderer(item))
        m_openTimeline.begin(item->url);
    else
        m_openTimeline.finish(DocumentOpenPerformance::Outcome::superseded);
}

// ---- File facts

void DocumentViewerController::refreshFileFacts() {
    m_pendingLaunch.set(std::nullopt);
    // The old source is stopped and a new one made, so a slow read for the previous file is
    // dropped while the new one has a token of its own.
    m_factsStop.request_stop();
    m_factsStop = std::stop_source();
    // Until the new facts arrive the content area is blank (facts of
    // another file are never shown).
    m_fileFacts.set(std::nullopt);
    const std::optional<FileItem> item = m_host.selectedItem();
    // Folders and an empty selection keep no facts at all.
    if (!item || item->isDirectory) return;
    const std::filesystem::path url = item->url;
    // No file access on Linux (and a test's override is this thread's).
    const bool placeholder = CloudPlaceholder::isPlaceholder(url);
    using Read = std::pair<FileLaunchKind, std::optional<std::string>>;
    // Launch kind and summary are read in one job, so they are published together and the content
    // area changes once.
    offThread<Read>(
        "document-facts", m_factsStop.get_token(),
        [launchKind = m_services.launchKind, summary = m_services.readFileSummary, url] {
            return Read{launchKind(url), summary(url)};
        },
        [this, url, placeholder](Read read) {
            // The token is stopped only when this controller handles the change. This test also
            // covers a host whose selection has moved before hostChanged was called.
            if (selectedURL() != url) return;
            const FileLaunchKind kind = read.first;
            // Published without the link address first, so the rest of the facts need not wait for
            // the second read.
            m_fileFacts.set(SelectedFileFacts{url, kind, placeholder, std::nullopt, std::move(read.second)});
            // A placeholder's link file is not opened for its address.
            if (kind != FileLaunchKind::link || placeholder) return;
            // Never cancelled: a late address is dropped because the facts moved on.
            offThread<std::optional<std::string>>(
                "document-link-address", {}, [read = m_services.readLinkAddress, url] { return read(url); },
                [this, url](std::optional<std::string> address) {
                    const auto& facts = m_fileFacts.get();
                    if (!facts || facts->url != url) return;
                    // Edited as a copy and set as a whole, so the change goes through the
                    // property's set like any other.
                    SelectedFileFacts updated = *facts;
                    updated.linkAddress = std::move(address);
                    m_fileFacts.set(std::move(updated));
                });
        });
}

// ---- Load

std::optional<DocumentViewerController::LoadRequest> DocumentViewerController::loadableRequest() const {
    // The one place that decides whether the native loader handles the selection; both the first
    // load and the reload of a changed file ask it.
    const std::optional<FileItem> item = m_host.selectedItem();
    if (!item || item->mediaKind != MediaKind::document) return std::nullopt;
    const auto renderer = effectiveDocumentRenderer(item);
    // Web documents go to the isolated web view; files without a renderer get the failure view.
    if (!renderer || *renderer == DocumentRenderer::isolatedWeb) return std::nullopt;
    return LoadRequest{DocumentLoadKey::forSelection(item, m_host.viewerRetrievalState()), item->url, *renderer};
}

void DocumentViewerController::updateLoadTask() {
    const DocumentLoadKey key = DocumentLoadKey::forSelection(m_host.selectedItem(), m_host.viewerRetrievalState());
    // Being retrieved (or failed to be), or nothing selected: the retrieval
    // view shows; the key changes when the record goes.
    const std::optional<LoadRequest> request = key.isRetrieving ? std::nullopt : loadableRequest();
    if (!request) {
        // The text state is not touched here. A document already on screen keeps its state until
        // the selection changes or a new load begins.
        m_loadTask->clear();
        m_loadPending = false;
        return;
    }
    // The exact path is part of the identity: another spelling of the same
    // file was reset to idle and needs its own load.
    if (m_loadTask->key() && *m_loadTask->key() == *request) return;
    // Set before the key, so that an outcome applied from within setKey could not be overwritten
    // by the loading state.
    m_textState.set(TextState::loading());
    m_loadPending = true;
    m_loadTask->setKey(*request);
}

// Serves the first load and the reload after a change on disk alike. An outcome for a path that is
// no longer selected is dropped.
void DocumentViewerController::applyLoad(const LoadRequest& request, LoadOutcome outcome) {
    if (selectedURL() != request.url) return;
    const TextDocumentLoad& load = *outcome.load;
    if (!load) {
        // The stamp of the failed attempt is kept because comparisonStamp hands it to the watch: a
        // file that could not be read is tried again once its stamp differs.
        m_failedRevision = outcome.revision;
        m_textState.set(TextState::failed(DocumentFailureDescription::message(load.failure(), request.url)));
        m_openTimeline.markFailed(request.url);
        return;
    }
    m_failedRevision.reset();
    auto document = std::make_shared<const LoadedTextDocument>(load.document());
    // The table first, so the text state's observers see it with the document.
    DocumentTableChoice table = m_table.get();
    table.prepare(documentText(*document), request.url, request.renderer);
    m_table.set(std::move(table));
    // Revision and path come before the loaded state. Whoever reacts to that state may ask
    // comparisonStamp or markdownRenderRequest, which read these two and would otherwise get the
    // values of the previous load.
    m_loadedRevision.set(outcome.revision);
    m_loadedURL.set(request.url);
    m_textState.set(TextState::loaded(document));
    if (countsWords(request.renderer)) countWords(request.url, documentText(*document));
    // These three follow the text state because each begins by asking whether Markdown is loaded.
    scheduleMarkdownRender();
    publishOutline();
    applyPendingOutlineTarget();
}

void DocumentViewerController::countWords(const std::filesystem::path& url, const QString& text) {
    // Not cancelled: the exact-path test alone guards the count.
    offThread<std::int64_t>(
        "document-word-count", {}, [text] { return countDocumentWords(text); },
        [this, url](std::int64_t words) {
            // The count is worked out from a copy of the text and can arrive late; for another
            // file it is ignored.
            if (selectedURL() == url) m_host.setDocumentReadingStats(DocumentReadingStats{words});
        });
}

// ---- Web document check

std::optional<DocumentOutline> DocumentViewerController::readWebOutline(const std::filesystem::path& url) {
    // The read stops at the size limit, so a larger page gets an outline of its beginning only.
    const auto bytes = readRegularFilePrefix(url, static_cast<std::size_t>(kTextDocumentSizeLimit));
    if (!bytes) return std::nullopt;
    const std::optional<QString> text = LoadedTextDocument::decodeText(*bytes);
    if (!text) return std::nullopt;
    DocumentOutline outline = DocumentOutlineBuilder::fromHTML(*text);
    // A page without entries gives none rather than an empty outline. A PDF that opens differs:
    // applyWebCheck publishes an empty outline for it.
    if (outline.entries.empty()) return std::nullopt;
    return outline;
}

void DocumentViewerController::updateWebCheck() {
    const std::optional<FileItem> item = m_host.selectedItem();
    const DocumentLoadKey key = DocumentLoadKey::forSelection(item, m_host.viewerRetrievalState());
    std::optional<LoadRequest> request;
    if (item && item->mediaKind == MediaKind::document && !key.isRetrieving &&
        effectiveDocumentRenderer(item) == DocumentRenderer::isolatedWeb &&
        !CloudPlaceholder::isPlaceholder(item->url))  // a cloud-only web document is never examined
        request = LoadRequest{key, item->url, DocumentRenderer::isolatedWeb};
    // Equal requests, including none twice, leave a running or finished check alone. Without this
    // each hostChanged would restart it.
    if (request == m_webCheck) return;
    m_webCheckStop.request_stop();
    m_webCheckStop = std::stop_source();
    m_webCheck = request;
    // Pending only when there is something to check, so moving to a text file ends the busy state
    // at once.
    m_webCheckPending = request.has_value();
    if (!request) return;
    const std::filesystem::path url = request->url;
    const std::stop_token stop = m_webCheckStop.get_token();
    std::weak_ptr<int> alive = m_alive;
    // The check gets a time limit and the stop token, and it reports through this callback rather
    // than offThread, hence its own m_alive test and pending flag.
    PdfCheckRace::start({m_launcher, m_timer, m_services.pdfCheckLimit, m_services.openPDF}, url, stop,
                        [this, alive, url, stop](PdfCheckResult result) {
                            if (!alive.lock()) return;
                            m_webCheckPending = false;
                            applyWebCheck(url, stop, std::move(result));
                        });
}

void DocumentViewerController::applyWebCheck(const std::filesystem::path& url, std::stop_token stop,
                                             PdfCheckResult result) {
    if (selectedURL() != url) return;
    using State = DocumentFailureDescription::PDFOpeningState;
    // Set for every outcome, before the cases are told apart: it records that the check of this
    // path has answered, not that the file is a PDF.
    m_checkedPDF.set(url);
    switch (result.opening.state) {
    case State::ready: {
        // A PDF without an outline publishes an empty one, and its pages are then expanded in the
        // inspector because there are no entries to show.
        DocumentOutline outline = result.opening.outline.value_or(DocumentOutline({}, std::nullopt));
        m_host.setInspectorPagesExpanded(outline.entries.empty());
        m_host.setDocumentOutline(std::move(outline));
        break;
    }
    case State::notPDF:
        // Not a PDF, so the file is read once more as a page for its outline. It shares the
        // check's token, so selecting another file drops the result.
        offThread<std::optional<DocumentOutline>>(
            "document-web-outline", stop, [read = m_services.readWebOutline, url] { return read(url); },
            [this, url](std::optional<DocumentOutline> outline) {
                if (selectedURL() == url) m_host.setDocumentOutline(std::move(outline));
            });
        break;
    case State::damaged:
        // Damaged and locked files never reach a page that could be searched, so the web find is
        // told first. They differ in what is set next: an error for one, the path in m_lockedPDF
        // for the other.
        m_host.documentFind().web().markFailed();
        m_webFailure.set(DocumentPreviewError::invalidPDF());
        m_openTimeline.markFailed(url);
        break;
    case State::locked:
        m_host.documentFind().web().markFailed();
        m_lockedPDF.set(url);
        m_openTimeline.markFailed(url);
        break;
    }
}

// ---- Change watch

void DocumentViewerController::restartWatch() {
    // One chain of sleeps and checks belongs to one selection. Stopping the old source ends the
    // previous chain before the new one begins, so two never run for the current file.
    m_watchStop.request_stop();
    m_watchStop = std::stop_source();
    const std::optional<std::filesystem::path> url = selectedURL();
    if (!m_appeared || !url) return;
    sleepThenCheck(m_watchStop.get_token(), *url);
}

void DocumentViewerController::sleepThenCheck(std::stop_token stop, std::filesystem::path url) {
    // Each sleep leads to one check, and checkForChange calls this again on each path that isn't
    // stopped. A path that forgets to do so would end the watch silently.
    if (stop.stop_requested()) return;
    std::weak_ptr<int> alive = m_alive;
    m_timer->sleep(kChangeWatchInterval, stop, [this, alive, stop, url] {
        if (alive.lock()) checkForChange(stop, url);
    });
}

// Nothing to compare while idle or loading, so the watch just sleeps on. That is also the case for
// web documents, whose text state stays idle.
std::optional<DocumentContentRevision> DocumentViewerController::comparisonStamp() const {
    const TextState& state = m_textState.get();
    if (state.kind == TextState::Kind::loaded) return m_loadedRevision.get();
    if (state.kind == TextState::Kind::failed) return m_failedRevision;
    return std::nullopt;
}

void DocumentViewerController::checkForChange(std::stop_token stop, std::filesystem::path url) {
    if (stop.stop_requested()) return;
    // A path with a stamp read still running is skipped. On a slow volume, going from a.txt to
    // b.txt and back would otherwise pile up reads of a.txt.
    if (selectedURL() != url || !comparisonStamp() || m_stampReadsInFlight.count(url)) {
        sleepThenCheck(stop, url);
        return;
    }
    m_stampReadsInFlight.insert(url);
    // Launched with a token that never stops, so that the erase below always runs while the
    // controller lives. With the watch's token, a stopped read would leave its path in the set and
    // that file would not be stamped again.
    offThread<std::optional<DocumentContentRevision>>(
        "document-change-stamp", {}, [read = m_services.readRevision, url] { return read(url); },
        [this, stop, url](std::optional<DocumentContentRevision> revision) {
            m_stampReadsInFlight.erase(url);
            if (stop.stop_requested()) return;
            // Asked for again because a load may have finished while the stamp was being read; the
            // comparison needs the revision on screen now.
            const auto shown = comparisonStamp();
            // No revision, as when the file can't be examined at the moment, counts as no change
            // and keeps the content shown.
            if (selectedURL() != url || !revision || !shown || *revision == *shown) {
                sleepThenCheck(stop, url);
                return;
            }
            const auto request = loadableRequest();
            if (!request || request->url != url) {
                sleepThenCheck(stop, url);
                return;
            }
            // A reload keeps the content on screen until its result arrives.
            offThread<LoadOutcome>(
                "document-reload", stop,
                [readRevision = m_services.readRevision, readDocument = m_services.readDocument, request = *request] {
                    LoadOutcome outcome;
                    // The stamp is taken before the content here too. A save between the two calls
                    // leaves the older stamp with the newer text, so the next check sees a
                    // difference and loads once more.
                    outcome.revision = readRevision(request.url);
                    outcome.load = std::make_shared<TextDocumentLoad>(readDocument(request.url, request.renderer));
                    return outcome;
                },
                [this, stop, request = *request](LoadOutcome outcome) {
                    // Applied before the next sleep begins, so the next check compares against the
                    // new stamp and one watch never has two reloads under way.
                    applyLoad(request, std::move(outcome));
                    sleepThenCheck(stop, request.url);
                });
        });
}

// ---- Derived

std::optional<DocumentRenderer> DocumentViewerController::effectiveRenderer() const {
    return effectiveDocumentRenderer(m_host.selectedItem());
}

std::optional<SelectedFileFacts> DocumentViewerController::currentFileFacts() const {
    return DocumentContentChoice::currentFacts(m_host.selectedItem(), m_fileFacts.get());
}

DocumentContentChoice DocumentViewerController::contentChoice() const {
    DocumentContentChoice::Inputs inputs;
    inputs.selectedItem = m_host.selectedItem();
    inputs.retrieval = m_host.viewerRetrievalState();
    inputs.facts = m_fileFacts.get();
    // Type facts are asked for by path, hence only with a selection.
    if (inputs.selectedItem) inputs.typeFacts = m_host.fileTypeFacts(inputs.selectedItem->url);
    if (const auto facts = currentFileFacts()) inputs.fileSummary = facts->summary;
    return DocumentContentChoice::choose(inputs);
}

// The load task and the web check don't go through offThread, so each has a flag of its own beside
// the count.
bool DocumentViewerController::isBusy() const { return m_loadPending || m_webCheckPending || m_workInFlight > 0; }

// ---- Presentation

void DocumentViewerController::presentationChanged() {
    scheduleMarkdownRender();
    publishOutline();
    applyPendingOutlineTarget();
    announceChanged(DocumentViewerProperty::presentation);
}

bool DocumentViewerController::showsRaw() const {
    const auto renderer = effectiveRenderer();
    // Without a renderer there is nothing to render, which counts as raw.
    return !renderer || m_host.showsRawDocument(*renderer);
}

void DocumentViewerController::setShowsRaw(bool raw) {
    const auto renderer = effectiveRenderer();
    // Kinds without a Rendered/Raw choice are ignored, so the host's stored choices hold
    // switchable kinds only, as far as this method sets them.
    if (!renderer || !DocumentPresentation::isSwitchableRenderer(*renderer)) return;
    m_host.setShowsRawDocument(raw, *renderer);
    presentationChanged();
}

bool DocumentViewerController::hasPresentationChoice() const {
    const auto renderer = effectiveRenderer();
    return renderer && DocumentPresentation::isSwitchableRenderer(*renderer);
}

void DocumentViewerController::setShowsTextAsTable(bool table) {
    // The choice is changed on a copy and set back whole, so observers see the flag and the
    // redrawn table together.
    DocumentTableChoice choice = m_table.get();
    choice.setShowsTextAsTable(table);
    m_table.set(std::move(choice));
}

void DocumentViewerController::setTableDelimiter(const QString& separator) {
    DocumentTableChoice choice = m_table.get();
    choice.setDelimiter(separator);
    m_table.set(std::move(choice));
}

DocumentTableControls DocumentViewerController::tableControls() const {
    return DocumentTableControls::forChoice(m_table.get(), effectiveRenderer(), showsRaw());
}

bool DocumentViewerController::isMarkdownLoaded() const {
    const TextState& state = m_textState.get();
    // The plain test matters: a rendering is made from Markdown source, which is what a plain
    // document holds.
    return state.isLoaded() && state.document->kind() == LoadedTextDocument::Case::plain &&
           effectiveRenderer() == DocumentRenderer::nativeMarkdown;
}

std::optional<MarkdownRenderRequest> DocumentViewerController::markdownRenderRequest() const {
    if (!isMarkdownLoaded() || m_host.showsRawDocument(DocumentRenderer::nativeMarkdown)) return std::nullopt;
    // Text, size and path together identify a rendering. Reading document-> is allowed only
    // because isMarkdownLoaded has just held.
    return MarkdownRenderRequest{m_textState.get().document->text(), m_host.documentTextSize(), m_loadedURL.get()};
}

void DocumentViewerController::scheduleMarkdownRender() {
    // Called after each event that can alter the request: a load, a host change or a presentation
    // change. With Raw chosen or no Markdown loaded, it passes on an empty request.
    m_markdownRenders.schedule(markdownRenderRequest(), [this](const MarkdownRenderRequest& request, std::stop_token stop) {
        m_markdown.render(request.source, m_services.markdownStyle(request.textSize), request.documentURL,
                          request.textSize, stop);
    });
}

bool DocumentViewerController::isShowingMarkdownBeginning() const {
    return isMarkdownLoaded() && !m_host.showsRawDocument(DocumentRenderer::nativeMarkdown) &&
           m_markdown.isShowingOpening(m_textState.get().document->text());
}

std::optional<std::string> DocumentViewerController::formatFallbackMessage() const {
    const TextState& state = m_textState.get();
    const auto renderer = effectiveRenderer();
    if (!state.isLoaded() || !renderer) return std::nullopt;
    return DocumentPresentation::formatFallbackNotice(*state.document, *renderer, m_host.showsRawDocument(*renderer));
}

std::optional<DocumentViewerController::NoticeBanner> DocumentViewerController::noticeBanner() const {
    // The two banners can't compete: the first needs Markdown, and formatFallbackNotice answers
    // only for JSON, JSON Lines and XML.
    if (isShowingMarkdownBeginning())
        return NoticeBanner{DocumentPresentation::kRenderingRest, InteractionID::Document::renderingRest, false};
    if (auto message = formatFallbackMessage())
        return NoticeBanner{std::move(*message), InteractionID::Document::formatFallback, true};
    return std::nullopt;
}

std::shared_ptr<const DocumentOutline> DocumentViewerController::renderedMarkdownOutline() const {
    if (!isMarkdownLoaded()) return nullptr;
    return m_markdown.currentOutline(m_textState.get().document->text());
}

void DocumentViewerController::publishOutline() {
    if (!m_appeared) return;
    auto outline = renderedMarkdownOutline();
    // Compares the pointer, not the entries, so another outline object is published even with
    // equal content. Unset means nothing has been published since appearing; set but null means
    // "none" has.
    if (m_publishedMarkdownOutline && *m_publishedMarkdownOutline == outline) return;
    m_publishedMarkdownOutline = outline;
    m_host.setDocumentOutline(outline ? std::optional(*outline) : std::nullopt);
}

std::optional<DocumentOutline::Target> DocumentViewerController::readyOutlineTarget() const {
    // A jump needs the rendered text and its outline. Until both exist the target stays with the
    // host and is tried again at the next change.
    if (!isMarkdownLoaded() || m_host.showsRawDocument(DocumentRenderer::nativeMarkdown) || !renderedMarkdownOutline())
        return std::nullopt;
    return m_host.pendingOutlineTarget();
}

void DocumentViewerController::applyPendingOutlineTarget() {
    if (!m_appeared) return;
    const auto target = readyOutlineTarget();
    if (!target) return;
    // Cleared first: the jump happens once even if it brings us back here.
    m_host.setPendingOutlineTarget(std::nullopt);
    m_host.jumpToDocumentLocation(*target);
}

void DocumentViewerController::markdownChanged() {
    // The host gets the outline before the jump, so it already knows the entries when the location
    // is reached.
    publishOutline();
    applyPendingOutlineTarget();
    announceChanged(DocumentViewerProperty::markdown);
}

std::optional<LoadedTextDocument> DocumentViewerController::displayedDocument() const {
    const TextState& state = m_textState.get();
    const auto renderer = effectiveRenderer();
    if (!state.isLoaded() || !renderer) return std::nullopt;
    std::optional<RichTextDocument> markdown;
    // Looked up by the loaded text and only for Markdown. An empty answer makes the result empty
    // too, which is what shows the loading indicator.
    if (*renderer == DocumentRenderer::nativeMarkdown) markdown = m_markdown.currentDocument(state.document->text());
    return DocumentPresentation::displayedDocument(*state.document, *renderer, m_host.showsRawDocument(*renderer),
                                                   m_table.get(), markdown);
}

// ---- Reports

void DocumentViewerController::documentShown(const std::optional<std::filesystem::path>& url) {
    // A late report for a file that is no longer being timed is ignored, so it can't end the
    // measurement of the one that followed.
    if (!url || m_openTimeline.current() != url) return;
    m_openTimeline.markShown(*url);
    if (m_services.uiTesting)
        m_shownDocument.set(shownFileName(*url));
}

void DocumentViewerController::imagesShown(std::int64_t count) { m_shownImages.set(count); }

void DocumentViewerController::anchorInView(const std::optional<std::string>& anchor) {
    // None clears the current entry, as when no heading is in view.
    m_host.setDocumentOutlineCurrent(anchor ? std::optional<DocumentOutline::Target>(DocumentOutline::Anchor{*anchor})
                                            : std::nullopt);
}

void DocumentViewerController::webPreviewFailed(const DocumentPreviewError& error, const std::filesystem::path& url) {
    // The web view may report after the selection has moved on; its error must not appear over
    // another file.
    if (selectedURL() != url) return;
    m_host.documentFind().web().markFailed();
    m_webFailure.set(error);
    m_openTimeline.markFailed(url);
}

void DocumentViewerController::textLinkActivated(const QUrl& link) {
    // A link in native text belongs to the selected file, and with nothing selected it is ignored.
    // The web view names its document itself, so webLinkActivated needs no selection.
    const auto url = selectedURL();
    if (url) m_host.performDocumentLinkAction(link, *url);
}

void DocumentViewerController::webLinkActivated(const QUrl& link, const std::filesystem::path& documentURL) {
    m_host.performDocumentLinkAction(link, documentURL);
}

}  // namespace tovrin
