#pragma once
// The library window's share of start-up and of quitting: the launch task
// that runs each time the admitted primary content is shown (the scene
// marked ready, the delegate's hooks installed, the one-time transcription
// requests queued before the window existed replayed in order, the initial
// open taken once and handed to the state's launch, the file-move warning
// stored once per process), the handler of one-time transcription requests,
// and the termination preparation the coordinator runs.
//
//   PrimaryScene scene(PrimaryScene::Context::of(root, delegate, [&] { window.raise(); window.activateWindow(); }));
//   scene.runLaunchTask();                 // on every show of the primary content
//   delegate.requestTermination(QuitRoad::quitCommand);   // runs scene.prepareForTermination
//
// Main thread only; the agent's activation runs on a worker of its own,
// joined when the scene goes.

#include "Tovrin/shell/app_delegate.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QObject>

#include <chrono>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class AppState;
class TovrinApplication;
struct IntelligenceAgentLifecycle;

class PrimaryScene final : public QObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    static constexpr const char* kNothingToTranscribeMessage = AppDelegate::kNothingToTranscribeMessage;
    static constexpr const char* kTranscriptionFailedMessage = AppDelegate::kTranscriptionFailedMessage;

    // What the scene reads of the application object; the state and the
    // delegate outlive the scene.
    struct Context {
        AppState* state = nullptr;
        AppDelegate* delegate = nullptr;
        std::optional<std::string> fileMutationRecoveryMessage;
        // Opened when nothing came from outside (the demo studio's folder).
        std::optional<URL> demoStudioInitialURL;
        bool preparesIntelligenceForTermination = false;
        const IntelligenceAgentLifecycle* agentLifecycle = nullptr;
        // Brings the library window to the front; nothing when empty.
        std::function<void()> activateApplication;
        // The process-wide window-frame clean-up while it runs (finished
        // when it ends); none when it is not running.
        std::function<std::optional<QFuture<void>>()> windowFrameCleanup;
        // The state's Transcribe Once planning; the state's own when empty.
        std::function<QFuture<std::function<QFuture<void>()>>(std::vector<URL> urls)> planTranscribeOnce;
        // Automation only: a last step that holds the preparation (until its
        // stop, say), so a test can quit while a preparation runs.
        std::function<QFuture<void>(std::stop_token stop)> terminationTestHold;

        // The confined launches' fixtures (steps 9-14 of the launch task).
        std::vector<URL> uiTestMonitoredURLs;
        // "TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE" is "many-scopes".
        bool usesManyScopesMomentWatches = false;
        std::optional<URL> uiTestInspectorFutureCapabilityURL;
        std::optional<URL> uiTestVisualSearchEnabledURL;
        // Demo Studio: the folder is scanned at once and its thumbnails warmed.
        bool preventsStudioClosure = false;
        std::optional<URL> uiTestSystemOpenURL;
        std::optional<Uuid> uiTestMomentWatchID;
        bool usesUITestWindowGeometry = false;
        // The automation drag probe's start (the window's); nothing when empty.
        std::function<void()> startDragProbe;

        // The composition root's properties and the process's clean-up trigger.
        static Context of(const TovrinApplication& root, AppDelegate& delegate, std::function<void()> activateApplication);
    };

    // Told each step as it runs: its name and a short detail.
    using StepObserver = std::function<void(const std::string& step, const std::string& detail)>;

    explicit PrimaryScene(Context context, QObject* parent = nullptr);
    ~PrimaryScene() override;

    static constexpr std::int64_t kDemoStudioThumbnailLimit = 240;
    static constexpr std::chrono::seconds kDemoStudioPreparationTimeout{60};

    // The launch task: the scene, hooks, queued requests, the initial open,
    // the state's launch, then the confined launches' fixtures; finished
    // when the last step is.
    // A stop requested before a step skips it and the rest. Never fails.
    QFuture<void> runLaunchTask(std::stop_token stop = {});
    // Plans one request without replacing transcripts; when planning works
    // the plan runs on the main thread, the window comes to the front and
    // the Jobs panel is asked for. Fails with the planning's error.
    QFuture<void> handleOneTimeTranscription(std::vector<URL> urls);
    // The text the state shows for a failed request.
    static std::string oneTimeTranscriptionFailureMessage(const std::exception_ptr& error);
    // The frame clean-up awaited, the video's position recorded and the
    // positions saved, then (when this process prepares intelligence for
    // termination) the quiesce, and the agent asked to take over only when
    // the quiesce worked and background processing is on. Never fails;
    // every error is dropped. A stop skips the steps not begun.
    QFuture<void> prepareForTermination(std::stop_token stop = {});

    void setStepObserver(StepObserver observer) { m_observer = std::move(observer); }
    // The file-move warning was stored (once per process).
    bool didStoreRecoveryMessage() const;

private:
    void step(const std::string& name, const std::string& detail = {}) const;
    void installHooks();
    // The launch task's longer steps.
    QFuture<void> runQueuedTranscriptions(std::stop_token stop, std::shared_ptr<std::optional<std::string>> failure);
    void installLaunchHooks();
    void finishLaunchOfState(const std::optional<std::string>& transcriptionFailure);
    QFuture<void> enableFixtureVisualSearch();

    Context m_context;
    StepObserver m_observer;
    bool m_didStoreRecoveryMessage = false;
    bool m_didResumeScheduledUpdateChecks = false;
    TaskLauncher m_agentWork{1};
};

}  // namespace tovrin
