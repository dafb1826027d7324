/*
 * Drives a real AppDelegate through a scripted list of JSON steps and returns what happened as
 * JSON, with no window system and no real waiting. The script is checked as it is read, and a bad
 * value throws, so no partial result comes back. Each step calls the delegate or changes the
 * scripted windows, and the delegate's calls back into the registry, the hooks and the window
 * opener are logged as events stamped with virtual time. Delays such as the launch's bring-forward
 * run on the virtual clock, so a script has to advance it to see their effects. After the last
 * step the delegate's remaining state is read out beside the events.
 */
#include "Tovrin/shell/app_delegate_replay.h"

#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/shell/app_delegate.h"

#include <QPromise>

#include <cmath>
#include <map>
#include <memory>

namespace tovrin {

namespace {

using URL = AppDelegate::URL;

// Stands in for one window: the QObject serves purely as an identity for the delegate to point at,
// and the flags are what the registry answers. The object sits behind a unique_ptr so that its
// address stays the same when the vector holding these structs grows or shifts its elements.
struct ScriptedWindow {
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
    std::string id;
    QString identifier;
    bool visible = true;
    bool key = false;
    bool minimised = false;
    bool canBecomeKey = true;
    bool sheet = false;
};

// Is itself the registry its delegate asks about windows, so the delegate's questions are answered
// from m_windows and its commands change m_windows or become events.
class Replay final : public AppWindowRegistry {
public:
    explicit Replay(const Json& script) {
        m_mode = json::optionalString(script, "mode").value_or("normal");
        if (m_mode != "normal" && m_mode != "uiTesting" && m_mode != "demoStudio")
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"mode"}, "unknown mode \"" + m_mode + "\"");
        AppDelegate::Options options;
        options.arguments = {"tovrin"};
        // The mode reaches the delegate as a launch argument, just as on a real command line;
        // "normal" adds none.
        if (m_mode == "uiTesting") options.arguments.push_back("--ui-testing");
        if (m_mode == "demoStudio") options.arguments.push_back("--demo-studio");
        if (script.contains("environment")) {
            const Json& environment = script.at("environment");
            if (!environment.is_object())
                throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"environment"}, "not an object");
            // The delegate is handed just the variables named in the script, so the environment of
            // the running process does not leak into the result.
            for (const auto& [name, value] : environment.items()) {
                if (!value.is_string())
                    throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"environment", name}, "not a string");
                options.environment[name] = value.get<std::string>();
            }
        }
        options.timer = m_clock.timer();
        options.windows = this;
        // Answers that a window was asked for but makes none. The script has to add it with a
        // "window" step and offer it with "admit", which lets it play out the time in between.
        options.openLibraryWindow = [this] {
            record("windowRequested");
            return true;
        };
        // A function that does nothing, not an empty one: with an empty one the delegate would
        // fall back to QCoreApplication::exit(0) and end the process running the replay.
        options.quit = [] {};
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
    }

    Json run(const Json& steps) {
        if (!steps.is_array()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"steps"}, "not an array");
        // The nested within calls carry the place of the step, "steps" and then its index, for
        // errors thrown while it runs.
        for (std::size_t i = 0; i < steps.size(); ++i)
            json::within(std::string("steps"), [&] { json::within(i, [&] { step(steps[i]); }); });
        Json windows = Json::array();
        for (const auto& window : m_windows) windows.push_back(window.id);
        // Read without moving the clock again, so delays still pending stay pending: a batch held
        // back by a sheet shows up here with deferredOpenTimer true.
        Json state = {
            {"pendingOpenURLs", paths(m_delegate->pendingOpenURLs())},
            {"didConsumeInitialOpenURLs", m_delegate->didConsumeInitialOpenURLs()},
            {"hasInitialOpenSignal", m_delegate->hasInitialOpenSignal()},
            {"deferredMainWindowOpenURLs", paths(m_delegate->deferredMainWindowOpenURLs())},
            {"deferredOpenTimer", m_delegate->hasDeferredOpenTimer()},
            {"primaryWindow", m_delegate->primaryWindow() ? Json(idOf(m_delegate->primaryWindow())) : Json(nullptr)},
            {"hasEstablishedPrimaryWindow", m_delegate->hasEstablishedPrimaryWindow()},
            {"requestedInitialWindow", m_delegate->requestedInitialWindow()},
            {"isRequestingExternalOpenHost", m_delegate->isRequestingExternalOpenHost()},
            {"menuTrackingDepth", m_delegate->menuTrackingDepth()},
            {"pendingOneTimeTranscriptions", m_delegate->pendingOneTimeTranscriptionURLs().size()},
            {"windows", windows},
        };
        return {{"events", m_events}, {"state", state}};
    }

    // ---- AppWindowRegistry
    std::vector<QObject*> windows() const override {
        // In order of creation, which matters because the delegate brings forward the first window
        // that qualifies.
        std::vector<QObject*> all;
        for (const auto& window : m_windows) all.push_back(window.object.get());
        return all;
    }
    bool isVisible(QObject* w) const override { return find(w) && find(w)->visible; }
    bool isKey(QObject* w) const override { return find(w) && find(w)->key; }
    bool canBecomeKey(QObject* w) const override { return find(w) && find(w)->canBecomeKey; }
    bool isMinimised(QObject* w) const override { return find(w) && find(w)->minimised; }
    QString identifier(QObject* w) const override { return find(w) ? find(w)->identifier : QString(); }
    bool hasSheet(QObject* w) const override { return find(w) && find(w)->sheet; }
    bool hasModalWindow() const override { return m_modal; }
    // At most one window is key afterwards. This changes the flags alone; the delegate hears that
    // its primary window became key through a "becomeKey" step.
    void makeKeyAndOrderFront(QObject* w) override {
        for (auto& window : m_windows) window.key = window.object.get() == w;
        record("madeKey", {{"window", idOf(w)}});
    }
    void activateApplication() override { record("activated"); }
    void closeLater(QObject* w) override {
        // The id is kept rather than the pointer because the script may close the window before
        // the delay ends; closeWindow then finds nothing and returns.
        const std::string id = idOf(w);
        record("closedLater", {{"window", id}});
        // The close comes on a later turn: with the clock's next move.
        m_clock.timer()->sleep(std::chrono::nanoseconds(0), {}, [this, id] { closeWindow(id); });
    }

private:
    // Compares addresses without dereferencing w, so null or a window already gone gives nullptr,
    // and the registry answers built on it become false or empty.
    const ScriptedWindow* find(QObject* w) const {
        for (const auto& window : m_windows)
            if (window.object.get() == w) return &window;
        return nullptr;
    }
    // The pointer holds until m_windows next gains or loses an element.
    ScriptedWindow* find(const std::string& id) {
        for (auto& window : m_windows)
            if (window.id == id) return &window;
        return nullptr;
    }
    ScriptedWindow& existing(const std::string& id) {
        ScriptedWindow* window = find(id);
        if (!window) throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"id"}, "no window \"" + id + "\"");
        return *window;
    }
    std::string idOf(QObject* w) const {
        const ScriptedWindow* window = find(w);
        return window ? window->id : std::string();
    }

    static Json paths(const std::vector<URL>& urls) {
        Json list = Json::array();
        for (const auto& url : urls) list.push_back(url.string());
        return list;
    }
    // With required false, a missing key means an empty list, but a key that is present is still
    // checked in full.
    static std::vector<URL> urls(const Json& step, const char* key, bool required = true) {
        if (!required && !step.contains(key)) return {};
        const Json& list = json::require(step, key);
        if (!list.is_array()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {key}, "not an array");
        std::vector<URL> result;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string())
                throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {key, i}, "not a string");
            result.emplace_back(list[i].get<std::string>());
        }
        return result;
    }

    void record(const std::string& event, Json details = Json::object()) {
        details["event"] = event;
        // Seconds rounded to the millisecond: 1.23456 becomes 1234.56, then 1235, then 1.235.
        details["at"] = std::round(std::chrono::duration<double>(m_clock.now()).count() * 1000.0) / 1000.0;
        m_events.push_back(std::move(details));
    }

    // The order matters: the event is recorded while the delegate still names this window as
    // primary, the delegate is told while the object is alive, and the erase then destroys the
    // object.
    void closeWindow(const std::string& id) {
        ScriptedWindow* window = find(id);
        if (!window) return;
        if (m_delegate->primaryWindow() == window->object.get()) record("primaryWindowClosed");
        m_delegate->primarySceneWindowWillClose(window->object.get());
        std::erase_if(m_windows, [&](const ScriptedWindow& w) { return w.id == id; });
    }

    // The start is recorded before the outcome is chosen, so a request that fails appears as
    // started too. The futures returned are already finished, so nothing has to wait on an event
    // loop.
    QFuture<void> transcription(std::vector<URL> request) {
        record("transcriptionStarted", {{"urls", paths(request)}});
        if (m_transcription == "nothingToTranscribe")
            return QtFuture::makeExceptionalFuture(
                std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::nothingToTranscribe)));
        if (m_transcription == "fails")
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("planning failed")));
        return QtFuture::makeReadyFuture();
    }

    // Plays the primary scene filling its hooks. Requests queued before this are drained here, and
    // the deferred batch is offered last, once the handler that receives it is in place.
    void installHandlers(const Json& step) {
        m_transcription = json::optionalString(step, "transcription").value_or("starts");
        if (m_transcription != "starts" && m_transcription != "nothingToTranscribe" && m_transcription != "fails")
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"transcription"}, "unknown outcome");
        const bool restorationTakes = json::optionalBool(step, "restorationTakes").value_or(false);
        auto& hooks = m_delegate->hooks();
        hooks.menuTrackingDidBegin = [this] { record("menuTrackingBegan"); };
        hooks.menuTrackingDidEnd = [this] { record("menuTrackingEnded"); };
        hooks.oneTimeTranscription = [this](std::vector<URL> request) { return transcription(std::move(request)); };
        for (auto& batch : m_delegate->takePendingOneTimeTranscriptionURLs()) {
            QFuture<void> started = transcription(std::move(batch));
            try {
                // Rethrows the exception stored in a failed future, which is how the failure
                // reaches the catch below.
                started.waitForFinished();
            } catch (...) {
                record("queuedTranscriptionFailed",
                       {{"message", AppDelegate::oneTimeTranscriptionFailureMessage(std::current_exception())}});
            }
        }
        hooks.initialOpenDuringRestoration = [this, restorationTakes](std::vector<URL> opened) {
            if (restorationTakes) record("restorationTook", {{"urls", paths(opened)}});
            return restorationTakes;
        };
        hooks.primaryWindowDidClose = [] {};
        hooks.mainWindowOpenHandler = [this](std::vector<URL> opened) { record("delivered", {{"urls", paths(opened)}}); };
        m_delegate->deliverDeferredOpenURLs();
    }

    void step(const Json& step) {
        if (!step.is_object()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "a step is not an object");
        const std::string action = json::requireString(step, "do");
        AppDelegate& delegate = *m_delegate;
        if (action == "finishLaunching") {
            delegate.applicationDidFinishLaunching(urls(step, "urls", false));
        } else if (action == "open") {
            delegate.openURLs(urls(step, "urls"));
        } else if (action == "openFolders") {
            // Only a refusal is recorded here; an accepted request shows through its effects, such
            // as "activated" or "delivered".
            if (auto refusal = delegate.openFoldersInTovrin(urls(step, "urls")))
                record("refused", {{"verb", "openFolders"}, {"message", *refusal}});
        } else if (action == "transcribeOnce") {
            delegate.transcribeFilesOnceInTovrin(urls(step, "urls"), [this](std::optional<std::string> refusal) {
                record("transcriptionAnswered", {{"refusal", refusal ? Json(*refusal) : Json(nullptr)}});
            });
        } else if (action == "consume") {
            const auto fallback = json::optionalString(step, "fallback");
            record("consumed", {{"urls", paths(delegate.consumeInitialOpenURLs(
                                             fallback ? std::optional<URL>(*fallback) : std::nullopt))}});
        } else if (action == "installHandlers") {
            installHandlers(step);
        } else if (action == "window") {
            const std::string id = json::requireString(step, "id");
            // Creates the window on first mention of its id and updates it afterwards. A property
            // the step leaves out keeps its value, so {"id": "a", "visible": false} hides "a" and
            // changes nothing else.
            ScriptedWindow* window = find(id);
            if (!window) {
                m_windows.emplace_back();
                window = &m_windows.back();
                window->id = id;
                window->identifier = QStringLiteral("tovrin-library");
            }
            if (auto identifier = json::optionalString(step, "identifier")) window->identifier = QString::fromStdString(*identifier);
            window->visible = json::optionalBool(step, "visible").value_or(window->visible);
            window->minimised = json::optionalBool(step, "minimised").value_or(window->minimised);
            window->canBecomeKey = json::optionalBool(step, "canBecomeKey").value_or(window->canBecomeKey);
            if (auto key = json::optionalBool(step, "key")) {
                // Key true takes the role from the other windows; key false leaves them alone.
                // With "a" key, a step giving "b" true leaves only "b" key, while one giving "b"
                // false leaves "a" as it was.
                for (auto& other : m_windows) other.key = other.key && !*key;
                window->key = *key;
            }
        } else if (action == "admit") {
            ScriptedWindow& window = existing(json::requireString(step, "id"));
            const std::string id = window.id;
            const bool answer = delegate.admitPrimarySceneWindow(window.object.get());
            record("admitted", {{"window", id}, {"answer", answer}});
        } else if (action == "becomeKey") {
            ScriptedWindow& window = existing(json::requireString(step, "id"));
            // The flags change before the delegate is told, so anything it asks the registry
            // during the call already sees this window as key.
            for (auto& other : m_windows) other.key = &other == &window;
            delegate.primarySceneWindowBecameKey(window.object.get());
        } else if (action == "sheet") {
            existing(json::requireString(step, "id")).sheet = json::requireBool(step, "open");
        } else if (action == "modal") {
            m_modal = json::requireBool(step, "open");
        } else if (action == "close") {
            closeWindow(existing(json::requireString(step, "id")).id);
        } else if (action == "advance") {
            const double seconds = json::requireNumber(step, "seconds");
            // Written as a negated comparison so that NaN is rejected as well as negative numbers.
            if (!(seconds >= 0) || seconds > 3600)
                throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"seconds"}, "not within 0…3600");
            // Rounded to whole nanoseconds rather than cut off: 0.25 becomes 250000000. The limit
            // of 3600 s gives 3.6e12, far inside the 64-bit range.
            m_clock.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9))));
        } else if (action == "menuBegin") {
            delegate.menuDidBeginTracking();
        } else if (action == "menuEnd") {
            delegate.menuDidEndTracking();
        } else if (action == "afterLaunchForward") {
            delegate.afterLaunchBroughtWindowForward([this] { record("afterLaunchForward"); });
        } else {
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"do"}, "unknown step \"" + action + "\"");
        }
    }

    std::string m_mode;
    VirtualContinuousClock m_clock;
    std::vector<ScriptedWindow> m_windows;
    bool m_modal = false;
    // Read when a request runs, not when the hook is installed, so a later "installHandlers" step
    // changes the outcome for requests after it.
    std::string m_transcription = "starts";
    Json m_events = Json::array();
    // Declared last so that it is destroyed first, while the clock, the windows and the event list
    // it can still reach through its options and hooks exist.
    std::unique_ptr<AppDelegate> m_delegate;
};

}  // namespace

// Builds a new Replay for each call, so windows, clock and delegate state do not carry over from
// one script to the next.
Json runAppDelegateReplay(const Json& script) {
    if (!script.is_object()) throw json::DecodingError("the script is not a JSON object");
    Replay replay(script);
    return replay.run(json::require(script, "steps"));
}

}  // namespace tovrin
