#pragma once
// The coordinator's companion-mutation barrier held for as long as a rename
// or move of media with its transcript runs: taken once, given back once,
// also when the work is dropped unfinished (the state gone first).
//
//   auto barrier = detail::CompanionMutationBarrier::begin(coordinator, from, to);
//   if (!barrier) refuse();          // a transcript deletion holds a folder
//   ... barrier->end();              // or let the last copy go
//
// Main thread only, like the coordinator's barrier.

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tovrin::detail {

class CompanionMutationBarrier {
public:
    // None, counting nothing, while a transcript deletion holds either folder.
    static std::shared_ptr<CompanionMutationBarrier> begin(std::shared_ptr<TranscriptionCoordinator> coordinator,
                                                           std::string sourceFolder, std::string destinationFolder) {
        if (!coordinator->tryBeginCompanionMutation(sourceFolder, destinationFolder)) return nullptr;
        return std::shared_ptr<CompanionMutationBarrier>(new CompanionMutationBarrier(
            std::move(coordinator), std::move(sourceFolder), std::move(destinationFolder)));
    }
    ~CompanionMutationBarrier() { end(); }
    CompanionMutationBarrier(const CompanionMutationBarrier&) = delete;
    CompanionMutationBarrier& operator=(const CompanionMutationBarrier&) = delete;

    // Gives the barrier back; later calls do nothing.
    void end() {
        if (!m_coordinator) return;
        m_coordinator->endCompanionMutationBarrier(m_sourceFolder, m_destinationFolder);
        m_coordinator.reset();
    }

private:
    CompanionMutationBarrier(std::shared_ptr<TranscriptionCoordinator> coordinator, std::string sourceFolder,
                             std::string destinationFolder)
        : m_coordinator(std::move(coordinator)),
          m_sourceFolder(std::move(sourceFolder)),
          m_destinationFolder(std::move(destinationFolder)) {}

    std::shared_ptr<TranscriptionCoordinator> m_coordinator;  // none once ended
    std::string m_sourceFolder;
    std::string m_destinationFolder;
};

// A promise of a Bool that the rename and move answer once.
class BoolAnswer {
public:
    BoolAnswer() : m_promise(std::make_shared<QPromise<bool>>()) { m_promise->start(); }
    QFuture<bool> future() const { return m_promise->future(); }
    void operator()(bool value) const {
        if (m_promise->future().isFinished()) return;
        m_promise->addResult(value);
        m_promise->finish();
    }
    static QFuture<bool> ready(bool value) { return QtFuture::makeReadyFuture(value); }

private:
    std::shared_ptr<QPromise<bool>> m_promise;
};

// done(result, none) or done(none, error) on the context's thread once the
// companion service's work has ended; nothing when the context goes first.
template <typename T>
void whenCompanionWorkEnds(const QFuture<T>& work, QObject* context,
                           std::function<void(std::optional<T>, std::exception_ptr)> done) {
    whenFinished<T>(work, context, [done = std::move(done)](QFuture<T> finished) {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result = firstResult(finished);
        } catch (...) {
            error = std::current_exception();
        }
        done(std::move(result), error);
    });
}

// A name the file or its sidecar already has at the destination.
inline bool isTakenName(MediaCompanionError::Kind kind) {
    return kind == MediaCompanionError::Kind::mediaDestinationExists ||
           kind == MediaCompanionError::Kind::sidecarDestinationExists;
}

// The companion error a failure carries; none for any other.
inline std::optional<MediaCompanionError::Kind> companionErrorKind(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const MediaCompanionError& companion) {
        return companion.kind();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace tovrin::detail
