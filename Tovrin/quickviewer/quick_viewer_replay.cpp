#include "Tovrin/quickviewer/quick_viewer_replay.h"

#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/externalopen/quick_viewer_history.h"
#include "Tovrin/quickviewer/quick_viewer_session.h"

#include <QUrl>

#include <QTimeZone>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

namespace {

// Being noreturn, it can stand at the end of a function that returns a value, as in
// availability().
[[noreturn]] void malformed(const std::string& what) { throw json::DecodingError(what); }

// The returned reference points into the step and lives only as long as it does. The check in
// front of at() makes a missing key a DecodingError that names the step.
const Json& member(const Json& step, const char* key) {
    if (!step.contains(key)) malformed(std::string("step \"") + step.value("do", "") + "\" needs \"" + key + "\"");
    return step.at(key);
}

std::string text(const Json& step, const char* key) {
    const Json& value = member(step, key);
    if (!value.is_string()) malformed(std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

// An empty array is accepted and gives an empty vector; one entry that is not a string rejects the
// whole step.
std::vector<std::string> texts(const Json& step, const char* key) {
    const Json& value = member(step, key);
    if (!value.is_array()) malformed(std::string("\"") + key + "\" must be an array");
    std::vector<std::string> out;
    for (const Json& entry : value) {
        if (!entry.is_string()) malformed(std::string("\"") + key + "\" must hold strings");
        out.push_back(entry.get<std::string>());
    }
    return out;
}

double number(const Json& step, const char* key) {
    const Json& value = member(step, key);
    if (!value.is_number()) malformed(std::string("\"") + key + "\" must be a number");
    return value.get<double>();
}

// The inverse of reasonName(): a new reason needs an entry in both, or scripts cannot ask for it
// by the name that snapshots print.
FileAvailabilityFailureReason::Kind reasonKind(const std::string& name) {
    static const std::map<std::string, FileAvailabilityFailureReason::Kind> kinds = {
        {"offline", FileAvailabilityFailureReason::Kind::offline},
        {"permissionDenied", FileAvailabilityFailureReason::Kind::permissionDenied},
        {"providerError", FileAvailabilityFailureReason::Kind::providerError},
        {"corrupt", FileAvailabilityFailureReason::Kind::corrupt},
        {"missing", FileAvailabilityFailureReason::Kind::missing},
        {"cancelled", FileAvailabilityFailureReason::Kind::cancelled}};
    const auto found = kinds.find(name);
    if (found == kinds.end()) malformed("unknown reason \"" + name + "\"");
    return found->second;
}

const char* reasonName(FileAvailabilityFailureReason::Kind kind) {
    switch (kind) {
    case FileAvailabilityFailureReason::Kind::offline: return "offline";
    case FileAvailabilityFailureReason::Kind::permissionDenied: return "permissionDenied";
    case FileAvailabilityFailureReason::Kind::providerError: return "providerError";
    case FileAvailabilityFailureReason::Kind::corrupt: return "corrupt";
    case FileAvailabilityFailureReason::Kind::missing: return "missing";
    case FileAvailabilityFailureReason::Kind::cancelled: return "cancelled";
    }
    return "offline";
}

// Provider and reason are left out when unset, not written as null.
Json availabilityJson(const FileAvailabilityState& state) {
    Json out = {{"kind", fileAvailabilityKindName(state.kind)}};
    if (state.provider) out["provider"] = state.provider->displayName();
    if (state.reason) out["reason"] = reasonName(state.reason->kind);
    return out;
}

// A gated completion: it waits until the script ends it.
template <typename Done>
struct Pending {
    std::filesystem::path url;
    // Matters only to document loads; the retrieval and transcript queues pass {} here and do not
    // read it.
    DocumentRenderer renderer = DocumentRenderer::nativeText;
    Done done;
    // Shared with the cancel handle, which may be called after the entry has moved within its
    // vector or has been taken out of it.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

template <typename Done>
QuickViewerCancel queue(std::vector<Pending<Done>>& list, Pending<Done> pending) {
    // Copied before the move below, which leaves the pointer inside pending empty.
    std::shared_ptr<bool> cancelled = pending.cancelled;
    list.push_back(std::move(pending));
    return [cancelled] { *cancelled = true; };
}

// Takes the pending entries for the path, cancelled or not: a started load
// ends whatever its caller did, and the caller drops what it no longer wants.
template <typename Done>
std::vector<Pending<Done>> take(std::vector<Pending<Done>>& list, const std::filesystem::path& url) {
    // Matching entries leave the queue before the caller runs a single completion. A completion
    // may start another load for the same path; that one is appended to the list and waits for a
    // later step, and the caller's loop over the taken entries is not disturbed.
    std::vector<Pending<Done>> taken;
    std::erase_if(list, [&](Pending<Done>& pending) {
        if (pending.url != url) return false;
        taken.push_back(std::move(pending));
        return true;
    });
    return taken;
}

// Answers availability from a table that the "availability" step fills, and holds each retrieval
// until a "retrieval" step ends it.
class FakeFileAccess final : public QuickViewerFileAccess {
public:
    std::map<std::filesystem::path, FileAvailabilityState> answers;
    std::vector<Pending<std::function<void(const FileAccessOutcome&)>>> retrievals;
    std::vector<std::string> invalidated;

    FileAvailabilityState currentAvailability(const std::filesystem::path& url) override {
        const auto found = answers.find(url);
        // A path without an entry counts as local, so a script only has to describe the files that
        // are not.
        return found == answers.end() ? FileAvailabilityState::local() : found->second;
    }
    // Only notes the path; the answer in the table stays as it is.
    void invalidateObservation(const std::filesystem::path& url) override { invalidated.push_back(url.native()); }
    QuickViewerCancel prepareAccess(const std::filesystem::path& url,
                                    std::function<void(const FileAccessOutcome&)> done) override {
        return queue(retrievals, {url, {}, std::move(done)});
    }
};

// Holds the completion with the media path. The sidecar is loaded from disk when the "transcript"
// step runs, not when the session asks.
class GatedTranscriptReader final : public QuickViewerTranscriptReader {
public:
    std::vector<Pending<std::function<void(TranscriptSidecarResult<TranscriptDocument>)>>> reads;
    QuickViewerCancel read(const std::filesystem::path& media,
                           std::function<void(TranscriptSidecarResult<TranscriptDocument>)> done) override {
        return queue(reads, {media, {}, std::move(done)});
    }
};

// Also keeps the renderer the session chose, so that the "document" step reads the file the way it
// was requested.
class GatedDocumentLoader final : public QuickViewerDocumentLoader {
public:
    std::vector<Pending<std::function<void(TextDocumentLoad)>>> loads;
    QuickViewerCancel load(const std::filesystem::path& url, DocumentRenderer renderer,
                           std::function<void(TextDocumentLoad)> done) override {
        return queue(loads, {url, renderer, std::move(done)});
    }
};

// Stands in for the window's viewers with plain fields. Sessions write them through the overrides,
// the "audio" step sets time and playing directly, and windowJson() prints some of them.
class FakeViewers final : public QuickViewerViewers {
public:
    std::optional<std::filesystem::path> image, video, audio, findURL;
    std::optional<double> audioResumedAt;
    double audioTime = 0;
    bool audioPlaying = false, videoPlaying = false;
    int pauses = 0;

    // Gives a URL only for an item of the wanted kind that is not a directory. Anything else gives
    // none, so showing an image item clears a video when showVideo() is called with it.
    static std::optional<std::filesystem::path> ofKind(const std::optional<FileItem>& item, MediaKind kind) {
        if (item && item->mediaKind == kind && !item->isDirectory) return item->url;
        return std::nullopt;
    }
    void showImage(const std::optional<FileItem>& item) override { image = ofKind(item, MediaKind::image); }
    void showVideo(const std::optional<FileItem>& item) override { video = ofKind(item, MediaKind::video); }
    void showAudio(const std::optional<FileItem>& item, std::optional<double> resumeAt) override {
        audio = ofKind(item, MediaKind::audio);
        // The resume time counts only if audio was really loaded: resumeAt 42.5 with an audio item
        // puts the time at 42.5, with a video item at 0. Either way playback starts out stopped.
        audioResumedAt = audio ? resumeAt : std::nullopt;
        audioTime = audioResumedAt.value_or(0);
        audioPlaying = false;
    }
    void pauseVideo() override {
        videoPlaying = false;
        ++pauses;
    }
    void pauseAudio() override { audioPlaying = false; }
    bool isVideoPlaying() const override { return videoPlaying; }
    bool isAudioPlaying() const override { return audioPlaying; }
    std::optional<std::filesystem::path> audioLoadedURL() const override { return audio; }
    double audioCurrentTime() const override { return audioTime; }
    void seekAudioAndPlay(double seconds) override {
        audioTime = seconds;
        // The time moves even with nothing loaded, but playing needs a loaded file.
        audioPlaying = audio.has_value();
    }
    // The target time is dropped, as no video position is modelled; only the playing flag changes.
    void seekVideoFromTranscript(double) override { videoPlaying = video.has_value(); }
    void bindDocumentFind(const std::optional<std::filesystem::path>& url, std::optional<DocumentRenderer>) override {
        findURL = url;
    }
};

// One scripted window. The session is empty until a claim succeeds, while the viewers exist from
// the start. They are shared because the session's services hold them too and snapshots read them
// directly.
struct Window {
    QUuid owner;
    QUuid windowValue;
    std::optional<ExternalOpenRequest> claimed;
    std::shared_ptr<FakeViewers> viewers = std::make_shared<FakeViewers>();
    std::unique_ptr<QuickViewerSession> session;
};

// Holds the router, the history, the services and the windows of one run. The file access,
// transcript and document queues are shared by all windows, so a step that names a path ends the
// waiting loads of every window for that path.
class Replay {
public:
    // A constant clock and counted ids keep the output the same from run to run: the third id
    // handed out ends in 000000000003 and is "r3" in scripts and snapshots.
    Replay()
        : m_router([] { return QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC); },
                   [this] { return QUuid(QString::asprintf("00000000-0000-0000-0000-%012d", ++m_submitted)); }) {}

    // Each snapshot is taken after its step and tagged with the step's verb. A malformed step
    // throws out of the loop, so the snapshots gathered before it are not returned.
    Json run(const Json& script) {
        if (!script.is_object() || !script.contains("steps") || !script.at("steps").is_array())
            malformed("the script must be an object with a \"steps\" array");
        Json out = Json::array();
        for (const Json& step : script.at("steps")) {
            if (!step.is_object() || !step.contains("do") || !step.at("do").is_string())
                malformed("every step must be an object with a \"do\" text");
            perform(step);
            Json state = snapshot();
            state["do"] = step.at("do");
            out.push_back(std::move(state));
        }
        return Json{{"steps", std::move(out)}};
    }

private:
    // The same name gives the same id, whether a presenter or a window uses it. The ffff group
    // keeps owners apart from requests: the first owner ends in ffff-000000000001, the first
    // request in 0000-000000000001.
    QUuid ownerID(const std::string& name) {
        const auto found = m_owners.find(name);
        if (found != m_owners.end()) return found->second;
        // The number is taken before the insertion below, hence the + 1.
        const QUuid id(QString::asprintf("00000000-0000-0000-ffff-%012zu", m_owners.size() + 1));
        m_labels[id] = name;
        return m_owners[name] = id;
    }
    // Builds the id from the number alone: "r3" becomes the id ending in 000000000003, whether or
    // not such a request was submitted.
    QUuid requestID(const std::string& label) {
        if (label.size() < 2 || label[0] != 'r') malformed("requests are named r1, r2, …");
        return QUuid(QString::asprintf("00000000-0000-0000-0000-%012d", std::atoi(label.c_str() + 1)));
    }
    // Owners are found by name. Other ids are read back from their last twelve digits, so
    // 000000000003 gives "r3"; this fits only ids built by the counter or by requestID().
    std::string label(const QUuid& id) const {
        const auto found = m_labels.find(id);
        if (found != m_labels.end()) return found->second;
        return "r" + std::to_string(id.toString(QUuid::WithoutBraces).right(12).toLongLong());
    }
    // Looks up without creating: a window exists only once a "claim" step has named it.
    Window& window(const Json& step) {
        const std::string name = text(step, "window");
        const auto found = m_windows.find(name);
        if (found == m_windows.end()) malformed("no window \"" + name + "\"");
        return found->second;
    }
    QuickViewerSession& session(const Json& step) {
        Window& w = window(step);
        if (!w.session) malformed("window \"" + text(step, "window") + "\" has no session");
        return *w.session;
    }

    void perform(const Json& step) {
        const std::string verb = step.at("do").get<std::string>();
        if (verb == "submit") {
            std::vector<QUrl> urls;
            // Paths become file URLs, while entries of "urls" are parsed as written, so a script
            // can also submit links that are not files. With both present, the paths come first.
            if (step.contains("paths"))
                for (const std::string& path : texts(step, "paths"))
                    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            if (step.contains("urls"))
                for (const std::string& url : texts(step, "urls")) urls.emplace_back(QString::fromStdString(url));
            const std::string source = step.value("source", "openPanel");
            if (source != "openPanel" && source != "recentItem") malformed("unknown source \"" + source + "\"");
            m_router.submit(urls, source == "recentItem" ? ExternalOpenSource::recentItem : ExternalOpenSource::openPanel);
        } else if (verb == "registerPresenter") {
            const std::string owner = text(step, "owner");
            // The presenter opens no window. It only logs the call, and the script must claim the
            // request itself.
            m_router.registerPresenter(ownerID(owner), [this, owner](const QUuid& value) {
                m_presenterCalls.push_back({{"presenter", owner}, {"windowValue", label(value)}});
            });
        } else if (verb == "claim") {
            const std::string name = text(step, "window");
            const QUuid value = requestID(text(step, "request"));
            // Creates the window on first use and keeps it even if the claim fails; the snapshot
            // then shows it with "claimed" null and no session.
            Window& w = m_windows[name];
            w.owner = ownerID(name);
            w.windowValue = value;
            w.claimed = m_router.claim(value, w.owner);
            // A later claim by the same window updates its owner, value and claimed request, but
            // the first session stays.
            if (w.claimed && !w.session) {
                QuickViewerServices services{m_fileAccess, m_transcripts, m_documents, w.viewers, {}, {}};
                w.session = std::make_unique<QuickViewerSession>(*w.claimed, m_history, std::move(services));
                w.session->loadSelected();
            }
        } else if (verb == "registerHost") {
            Window& w = window(step);
            // The raw pointer can be captured because a built session is not replaced and windows
            // are not erased during a run.
            QuickViewerSession* target = w.session.get();
            if (!target) malformed("a window registers as a host once its session is built");
            m_router.registerQuickViewerHost(w.owner, w.windowValue,
                                             [target](const ExternalOpenRequest& request) { target->absorb(request); });
        } else if (verb == "unregisterHost") {
            m_router.unregisterQuickViewerHost(window(step).owner);
        } else if (verb == "release") {
            Window& w = window(step);
            // Without a "request" the window releases the one it last tried to claim.
            m_router.release(step.contains("request") ? requestID(text(step, "request")) : w.windowValue, w.owner);
        } else if (verb == "failedOpen") {
            m_router.reportFailedOpen(requestID(text(step, "request")));
        } else if (verb == "absorb") {
            std::vector<std::filesystem::path> urls;
            for (const std::string& path : texts(step, "paths")) urls.emplace_back(path);
            // Goes straight to the session without the router, so the request has a null id, is
            // already marked claimed and leaves no trace in "records".
            session(step).absorb(ExternalOpenRequest{QUuid(), urls, ExternalOpenSource::openPanel, {},
                                                     ExternalOpenRequest::Settlement::claimed});
        } else if (verb == "select") {
            // The cast drops a fraction, so 1.9 becomes 1; range checks are left to select().
            session(step).select(static_cast<std::ptrdiff_t>(number(step, "index")));
        } else if (verb == "next") {
            session(step).selectNext();
        } else if (verb == "previous") {
            QuickViewerSession& s = session(step);
            // At index 0 nothing happens. The unsigned index is cast before the subtraction so
            // that the arithmetic is signed.
            if (s.selectedIndex() > 0) s.select(static_cast<std::ptrdiff_t>(s.selectedIndex()) - 1);
        } else if (verb == "retry") {
            session(step).retrySelected();
        } else if (verb == "availability") {
            // Changes only what the next currentAvailability() call for the path returns; the
            // session is not told.
            m_fileAccess->answers[text(step, "path")] = availability(step);
        } else if (verb == "retrieval") {
            const std::string outcome = text(step, "outcome");
            // Cancelled ones end too, as the coordinator's do: the session drops them.
            for (auto& pending : take(m_fileAccess->retrievals, text(step, "path"))) {
                // "failure" carries a named reason, which the step must then supply, while "other"
                // passes an error of a different type, CloudPlaceholder::UnavailableError. With no
                // retrieval waiting for the path, the loop body does not run.
                if (outcome == "success") pending.done(FileAccessOutcome(pending.url));
                else if (outcome == "failure")
                    pending.done(FileAccessError{FileAvailabilityFailureReason::of(reasonKind(text(step, "reason"))),
                                                 pending.url});
                else if (outcome == "other") pending.done(CloudPlaceholder::UnavailableError{});
                else if (outcome == "cancelled") pending.done(FileAccessCancelled{});
                else malformed("unknown retrieval outcome \"" + outcome + "\"");
            }
        } else if (verb == "transcript") {
            for (auto& pending : take(m_transcripts->reads, text(step, "path")))
                pending.done(TranscriptSidecar::load(pending.url));
        } else if (verb == "document") {
            for (auto& pending : take(m_documents->loads, text(step, "path")))
                pending.done(LoadedTextDocument::read(pending.url, pending.renderer));
        } else if (verb == "audio") {
            Window& w = window(step);
            w.viewers->audioTime = number(step, "time");
            // Playing is accepted only with audio loaded, as in seekAudioAndPlay(). Both values
            // are set before the session is notified, so it reads the new ones if it asks the
            // viewers during the call.
            w.viewers->audioPlaying = step.value("playing", false) && w.viewers->audio.has_value();
            if (w.session) w.session->reportPlaybackActivity();
        } else if (verb == "close") {
            Window& w = window(step);
            // The host goes first, so the router has no route to this session while it closes; the
            // request is released last. The window and its closed session stay in the map, and
            // later snapshots still print them with "closed" true.
            m_router.unregisterQuickViewerHost(w.owner);
            if (w.session) w.session->close();
            m_router.release(w.windowValue, w.owner);
        } else {
            malformed("unknown step \"" + verb + "\"");
        }
    }

    FileAvailabilityState availability(const Json& step) {
        const std::string state = text(step, "state");
        std::optional<CloudProviderIdentity> provider;
        // A provider is accepted with any state, but only cloudOnly and retrieving pass it on.
        if (step.contains("provider")) provider = CloudProviderIdentity::named(text(step, "provider"));
        if (state == "local") return FileAvailabilityState::local();
        if (state == "unknown") return FileAvailabilityState::unknown();
        if (state == "cloudOnly") return FileAvailabilityState::cloudOnly(provider);
        if (state == "retrieving") return FileAvailabilityState::retrieving(provider);
        if (state == "unavailable")
            return FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(reasonKind(text(step, "reason"))));
        malformed("unknown availability \"" + state + "\"");
    }

    // Reads everything and changes nothing. A missing single value, such as a claim owner or a
    // presenter, is written as null, so those keys are present in every snapshot.
    Json snapshot() const {
        Json records = Json::array();
        for (const auto& [id, record] : m_router.records()) {
            Json urls = Json::array();
            for (const auto& url : record.request.urls) urls.push_back(url.native());
            records.push_back({{"id", label(id)},
                               {"urls", urls},
                               {"source", rawValue(record.request.source)},
                               {"settlement", settlementName(record.request.settlement)},
                               {"claimOwner", record.claimOwner ? Json(label(*record.claimOwner)) : Json()}});
        }
        Json pending = Json::array();
        for (const QUuid& id : m_router.pendingRequestIDs()) pending.push_back(label(id));
        Json hosts = Json::array();
        for (const auto& host : m_router.quickViewerHosts())
            hosts.push_back({{"owner", label(host.owner)}, {"windowValue", label(host.windowValue)}});
        Json historyURLs = Json::array();
        for (const auto& url : m_history->urls()) historyURLs.push_back(url.native());
        Json audioTimes = Json::object();
        for (const auto& [url, seconds] : m_history->audioTimes) audioTimes[url.native()] = seconds;
        Json sessions = Json::object();
        for (const auto& [name, w] : m_windows) sessions[name] = windowJson(w);
        return {{"records", records},
                {"pending", pending},
                {"presenterOwner", m_router.presenterOwner() ? Json(label(*m_router.presenterOwner())) : Json()},
                {"hosts", hosts},
                {"presenterCalls", m_presenterCalls},
                {"history", {{"urls", historyURLs}, {"currentIndex", m_history->currentIndex()}, {"audioTimes", audioTimes}}},
                {"windows", sessions}};
    }

    Json windowJson(const Window& w) const {
        Json out = {{"claimed", w.claimed ? Json(label(w.claimed->id)) : Json()}};
        // A window whose claim failed has "claimed" as its only key.
        if (!w.session) return out;
        const QuickViewerSession& s = *w.session;
        Json items = Json::array();
        for (const FileItem& item : s.items()) items.push_back(item.url.native());
        Json available = Json::array();
        for (const std::string& path : s.availablePaths()) available.push_back(path);
        Json transcript = {{"state", transcriptKind(s.transcriptState().kind)}};
        // Segments, text and messages appear only when there is something to print; the "state"
        // keys are always there.
        if (s.transcriptState().document) transcript["segments"] = s.transcriptState().document->segments.size();
        if (!s.transcriptState().message.empty()) transcript["message"] = s.transcriptState().message;
        Json document = {{"state", documentKind(s.documentState().kind)}};
        if (s.documentState().document) document["text"] = s.documentState().document->text().toStdString();
        if (!s.documentState().message.empty()) document["message"] = s.documentState().message;
        const auto path = [](const std::optional<std::filesystem::path>& url) {
            return url ? Json(url->native()) : Json();
        };
        // Merges into the object that already holds "claimed"; assigning would lose it.
        out.update({{"items", items},
                    {"available", available},
                    {"selectedIndex", s.selectedIndex()},
                    {"selectedAvailable", s.isSelectedItemAvailable()},
                    {"availability", availabilityJson(s.selectedItemAvailability())},
                    {"transcript", transcript},
                    {"transcriptPresented", s.isTranscriptPresented()},
                    {"document", document},
                    {"closed", s.isClosed()},
                    {"viewers",
                     {{"image", path(w.viewers->image)},
                      {"video", path(w.viewers->video)},
                      {"audio", path(w.viewers->audio)},
                      {"audioTime", w.viewers->audioTime},
                      {"find", path(w.viewers->findURL)}}}});
        return out;
    }

    static const char* transcriptKind(QuickViewerSession::TranscriptState::Kind kind) {
        switch (kind) {
        case QuickViewerSession::TranscriptState::Kind::available: return "available";
        case QuickViewerSession::TranscriptState::Kind::failed: return "failed";
        case QuickViewerSession::TranscriptState::Kind::unavailable: return "unavailable";
        case QuickViewerSession::TranscriptState::Kind::loading: return "loading";
        }
        return "unavailable";
    }
    static const char* documentKind(QuickViewerSession::DocumentState::Kind kind) {
        switch (kind) {
        case QuickViewerSession::DocumentState::Kind::loaded: return "loaded";
        case QuickViewerSession::DocumentState::Kind::failed: return "failed";
        case QuickViewerSession::DocumentState::Kind::idle: return "idle";
        case QuickViewerSession::DocumentState::Kind::loading: return "loading";
        }
        return "idle";
    }

    // Declared before the router, whose id function increments it, so it is initialised first.
    int m_submitted = 0;
    ExternalOpenRouter m_router;
    std::shared_ptr<QuickViewerHistory> m_history = std::make_shared<QuickViewerHistory>();
    std::shared_ptr<FakeFileAccess> m_fileAccess = std::make_shared<FakeFileAccess>();
    std::shared_ptr<GatedTranscriptReader> m_transcripts = std::make_shared<GatedTranscriptReader>();
    std::shared_ptr<GatedDocumentLoader> m_documents = std::make_shared<GatedDocumentLoader>();
    std::map<std::string, QUuid> m_owners;
    std::map<QUuid, std::string> m_labels;
    std::map<std::string, Window> m_windows;
    Json m_presenterCalls = Json::array();
};

}  // namespace

// A fresh Replay for each call: no ids, history or waiting loads carry over from one script to the
// next.
Json runQuickViewerReplay(const Json& script) {
    Replay replay;
    return replay.run(script);
}

}  // namespace tovrin
