#pragma once
// The one place that says whether a file can be read now and, for video and
// audio kept by a cloud provider, makes it readable. It remembers the last
// availability of every file it was asked about (badges, the inspector and
// viewer overlays show it), runs one preparation per file however many
// callers wait, and at most maxConcurrentRetrievals at once.
//
//   FileAccessCoordinator access(std::make_shared<SystemFileAccessBackend>());
//   access.currentAvailability(url);                  // probe and record
//   auto request = access.prepareAccess(url, MediaKind::video, [](const FileAccessOutcome& outcome) {
//       if (auto* readable = std::get_if<std::filesystem::path>(&outcome)) open(*readable);
//       else show(fileAccessOutcomeText(outcome));
//   });
//   request.cancel();                                 // from any thread
//
// Main thread only, apart from FileAccessRequest::cancel. Completions run on
// the main thread, never inside the call that started them.

#include "Tovrin/browser/file_access_backend.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/files.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

// What a caller of prepareAccess gets: the URL to read, or why not.
using FileAccessOutcome =
    std::variant<std::filesystem::path, FileAccessError, CloudPlaceholder::UnavailableError, FileAccessCancelled>;

// The user-facing text of a failed outcome; empty for a URL.
std::string fileAccessOutcomeText(const FileAccessOutcome& outcome);

namespace detail {
struct FileAccessWaiter;
}

// A caller's hold on one or more running preparations.
class FileAccessRequest {
public:
    FileAccessRequest() = default;
    // The caller no longer wants the result: its completion gets
    // FileAccessCancelled, once the preparation has finished. The preparation
    // itself stops only when no other caller waits for it. Any thread.
    void cancel() const;

private:
    friend class FileAccessCoordinator;
    std::vector<std::shared_ptr<detail::FileAccessWaiter>> m_waiters;
};

class FileAccessCoordinator final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const FileAccessOutcome&)>;
    // Keyed by the URL as requested.
    using Outcomes = std::map<std::filesystem::path, FileAccessOutcome>;
    using BatchCompletion = std::function<void(const Outcomes&)>;

    static constexpr std::int64_t kDefaultMaxConcurrentRetrievals = 4;

    // Traces "PrepareFileAccess" in category "FileAccess".
    explicit FileAccessCoordinator(std::shared_ptr<FileAccessBackend> backend,
                                   std::int64_t maxConcurrentRetrievals = kDefaultMaxConcurrentRetrievals,
                                   QObject* parent = nullptr);
    FileAccessCoordinator(std::shared_ptr<FileAccessBackend> backend, std::int64_t maxConcurrentRetrievals,
                          Signposter signposter, QObject* parent = nullptr);
    // Asks every running read to stop and answers nobody: completions not yet
    // called are released without being called.
    ~FileAccessCoordinator() override;

    // The path that keys every table: the URL's path, standardised.
    static std::string pathKey(const std::filesystem::path& url);

    // The file's state: the recorded retrieving state while a preparation
    // runs, else a fresh probe, recorded with the revision.
    FileAvailabilityState currentAvailability(const std::filesystem::path& url,
                                              const std::optional<FileRevision>& revision = std::nullopt);
    // The last recorded state, without probing; nullopt when none.
    std::optional<FileAvailabilityState> observedState(const std::filesystem::path& url) const;
    // Forgets the recorded state unless it was recorded for this revision.
    void invalidateObservation(const std::filesystem::path& url,
                               const std::optional<FileRevision>& revision = std::nullopt);

    // Makes the file readable for a viewer of that kind. Local files come
    // back as given; cloud video and audio are retrieved, other kinds never
    // are (CloudPlaceholder::UnavailableError). Failures are FileAccessError.
    FileAccessRequest prepareAccess(const std::filesystem::path& url, MediaKind kind, Completion completion);
    // The same, retrieving a cloud file whatever its kind: a viewer is about
    // to show it, so the download is what the user asked for.
    FileAccessRequest prepareAccessRetrieving(const std::filesystem::path& url, Completion completion);
    // Every URL at once; the completion gets every outcome. Cancelling the
    // request cancels each.
    FileAccessRequest prepareAccessForAll(const std::vector<std::filesystem::path>& urls, MediaKind kind,
                                          BatchCompletion completion);

    const std::map<std::string, FileAvailabilityObservation>& observationsByPath() const;
    // Starts at 0; one more on every recorded change and every invalidation.
    std::uint64_t stateRevision() const;

    std::int64_t maxConcurrentRetrievals() const;
    std::int64_t activeRetrievalCount() const;
    std::size_t pendingSlotWaiterCount() const;
    // The callers waiting on the path's preparation; nullopt when none is in flight.
    std::optional<std::int64_t> inFlightWaiterCount(const std::filesystem::path& url) const;

signals:
    // After every change of observationsByPath or stateRevision.
    void observationsChanged(quint64 stateRevision);

private:
    // retrieves: a non-local file is fetched (else only time-based media is).
    FileAccessRequest prepare(const std::filesystem::path& url, bool retrieves, Completion completion);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovrin
