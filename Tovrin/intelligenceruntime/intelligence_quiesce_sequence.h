#pragma once
// The ordered stop of the intelligence an owner runs, before another process
// takes the lease: the observation, the routes, the workers, the transcript
// store, the library store, then the release. The agent's runtime and the
// application state run the same sequence with their own steps.
//
//   IntelligenceQuiesceSequence quiesce({.stopObservation = ..., .stopRoutes = ..., .workers = ...,
//                                        .checkpointTranscripts = ..., .checkpointLibrary = ..., .release = ...});
//   quiesce.run().then(app, [](QFuture<void> done) { ... });   // fails with the failing step's error
//
// A failing step ends the run with its error and nothing after it runs (the
// lease stays held); the next run resumes at that step, and among the
// workers asks only those whose quiesce has not succeeded. Once every step
// has succeeded, a run finishes at once. Main thread only (the Qt
// application's thread); continuations run on the application object.

#include <QFuture>

#include <exception>
#include <functional>
#include <memory>

namespace tovrin {

class IntelligenceWorkerLifecycleCollection;

class IntelligenceQuiesceSequence {
public:
    enum class Step { observation = 1, routes, workers, transcriptStore, libraryStore, release, done };

    struct Steps {
        std::function<void()> stopObservation;                    // never fails
        std::function<QFuture<void>()> stopRoutes;                // never fails; finished once both routes ended
        std::function<const IntelligenceWorkerLifecycleCollection*()> workers;  // none: no worker to ask
        std::function<void()> checkpointTranscripts;              // throws its error
        std::function<void()> checkpointLibrary;                  // throws its error
        std::function<void()> release;                            // never fails: what is dropped, then the lease
        // Told after each step with its error (none when it succeeded).
        std::function<void(Step, std::exception_ptr)> didRun;
    };

    explicit IntelligenceQuiesceSequence(Steps steps);
    ~IntelligenceQuiesceSequence();
    IntelligenceQuiesceSequence(const IntelligenceQuiesceSequence&) = delete;
    IntelligenceQuiesceSequence& operator=(const IntelligenceQuiesceSequence&) = delete;

    // Runs from the first step that has not succeeded. Callers while a run
    // is under way each get a future of their own for that run.
    QFuture<void> run();
    Step nextStep() const;
    bool isRunning() const;
    bool isComplete() const { return nextStep() == Step::done; }

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// "observation", "routes", "workers", "transcriptStore", "libraryStore", "release", "done".
const char* rawValue(IntelligenceQuiesceSequence::Step step);

}  // namespace tovrin
