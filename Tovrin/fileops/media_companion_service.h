#pragma once
// Renaming or moving media files together with their transcript sidecars, as
// one journalled batch: both move or neither does. A sidecar takes along the
// checkpoint files of an unfinished transcription beside it.
//
//   MediaCompanionService service{applicationExecutor};
//   if (auto plan = MediaCompanionPlan::rename("/m/clip.mov", "Interview"))   // Interview.mov
//       service.execute(*plan).then(app, [](QFuture<MediaCompanionResult> done) { done.result(); });
//   auto name = service.moveSuggestion("/m/clip.mov", "/other");             // "clip 2.mov", on this thread
//
// The MediaCompanioning operations run in a task of their own that the
// caller's cancellation does not reach; the perform*/…Suggestion forms do the
// same work on the calling thread. A batch validates every plan before the
// executor runs; executor errors pass through unchanged.

#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "Tovrin/files/file_item.h"

#include <QFuture>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class MediaCompanionError : public std::runtime_error {
public:
    enum class Kind { mediaDestinationExists = 1, sidecarDestinationExists, conflictingBatchPaths, rollbackFailed,
                      sourceMissing };
    explicit MediaCompanionError(Kind kind, std::string payload = {});

    Kind kind() const { return m_kind; }
    const std::string& payload() const { return m_payload; }  // file name, or rollbackFailed's message

    friend bool operator==(const MediaCompanionError& a, const MediaCompanionError& b) {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    Kind m_kind;
    std::string m_payload;
};

struct MediaCompanionPlan {
    std::string mediaSource;
    std::string mediaDestination;
    std::string sidecarSource;       // mediaSource + ".transcript.json"
    std::string sidecarDestination;  // mediaDestination + ".transcript.json"

    static MediaCompanionPlan between(const std::string& mediaSource, const std::string& mediaDestination);
    // The typed name, trimmed, can name a file in a folder: not empty, no
    // "/" or NUL, not "." or "..". Pure.
    static bool isUsableName(const std::string& typedName);
    // The typed name trimmed, the media's extension added when it has none;
    // nothing when the name is unusable or is the current name. Touches no file.
    static std::optional<MediaCompanionPlan> rename(const std::string& media, const std::string& typedName);
    // Nothing when the folder is the media's own or the name is unusable. Touches no file.
    static std::optional<MediaCompanionPlan> move(const std::string& media, const std::string& destinationFolder,
                                                  const std::string& name);

    friend bool operator==(const MediaCompanionPlan&, const MediaCompanionPlan&) = default;
};

struct MediaCompanionResult {
    std::string mediaDestination;
    bool movedSidecar = false;
    friend bool operator==(const MediaCompanionResult&, const MediaCompanionResult&) = default;
};

// What the application state holds to rename and move media with their
// transcripts. Every operation is asynchronous; the two execute operations
// fail with MediaCompanionError or the executor's error, the suggestions
// never fail.
class MediaCompanioning {
public:
    virtual ~MediaCompanioning() = default;
    virtual QFuture<MediaCompanionResult> execute(MediaCompanionPlan plan) const = 0;
    virtual QFuture<std::vector<MediaCompanionResult>> executeBatch(std::vector<MediaCompanionPlan> plans) const = 0;
    virtual QFuture<std::optional<std::string>> suggestedRenameName(std::string media, std::string typedName) const = 0;
    virtual QFuture<std::optional<std::string>> suggestedMoveName(std::string media,
                                                                 std::string destinationFolder) const = 0;
};

class MediaCompanionService final : public MediaCompanioning {
public:
    DurableFileMutationExecutor mutationExecutor;

    MediaCompanionService() = default;
    explicit MediaCompanionService(DurableFileMutationExecutor executor) : mutationExecutor(std::move(executor)) {}

    // A service with its own executor: that journal folder (or the process's
    // own when none is given or it cannot be made), no tag database. The
    // application's service is built from the application's executor instead,
    // so tags follow renames and launch recovery replays its records.
    static MediaCompanionService withJournalDirectory(std::optional<std::filesystem::path> journalDirectory = {});

    QFuture<MediaCompanionResult> execute(MediaCompanionPlan plan) const override;
    QFuture<std::vector<MediaCompanionResult>> executeBatch(std::vector<MediaCompanionPlan> plans) const override;
    QFuture<std::optional<std::string>> suggestedRenameName(std::string media, std::string typedName) const override;
    QFuture<std::optional<std::string>> suggestedMoveName(std::string media, std::string destinationFolder) const override;

    // Throws MediaCompanionError before anything moved, or the executor's error.
    MediaCompanionResult performPlan(const MediaCompanionPlan& plan) const;
    std::vector<MediaCompanionResult> performBatch(const std::vector<MediaCompanionPlan>& plans) const;

    // Free names for a collision prompt; never throw.
    std::optional<std::string> renameSuggestion(const std::string& media, const std::string& typedName) const;
    std::optional<std::string> moveSuggestion(const std::string& media, const std::string& destinationFolder) const;
    // "base 2.ext" up to "base 10000.ext", the first free with its sidecar name free too.
    static std::optional<std::string> firstAvailableName(const std::string& plannedDestination);
};

// A move that hit an existing name, kept while the prompt offers the free one.
struct PendingMediaMoveCollision {
    FileItem item;
    std::string destinationDirectory;
    std::string suggestedName;
    friend bool operator==(const PendingMediaMoveCollision&, const PendingMediaMoveCollision&) = default;
};

// A rename that hit an existing name: what was typed, the file name it
// resolved to, and the free name offered instead.
struct PendingMediaRenameCollision {
    FileItem item;
    std::string attemptedDraft;
    std::string attemptedName;
    std::string suggestedName;
    friend bool operator==(const PendingMediaRenameCollision&, const PendingMediaRenameCollision&) = default;
};

}  // namespace tovrin
