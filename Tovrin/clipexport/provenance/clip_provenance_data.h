#pragma once
// Where an exported file came from: the origin entries and export settings
// its inherited transcript keeps, and where each source is now.
//
//   auto data = ClipProvenanceData::read("/out/Talk [00.10-00.20].mp4", store.get());  // blocking
//   ClipProvenanceData::load(launcher, media, store, card, [](std::optional<ClipProvenanceData> d) { ... });
//   for (const auto& group : clipProvenanceSourceGroups(*data)) ...
//
// Nothing here fails: a missing, unreadable, invalid or non-inherited sidecar
// is no provenance, and a failed index read leaves a source unresolved.

#include "Tovrin/transcripts/transcript_document.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class TranscriptStore;

struct ClipProvenanceData {
    std::string mediaURL;                  // the exported file, a path
    std::vector<ClipOriginEntry> origin;   // never empty, in stored order
    std::optional<ClipOriginContext> context;
    SystemTime exportedAt;                 // the sidecar's createdAt
    // Recorded source path -> where it exists now (itself when it has not moved).
    std::map<std::string, std::string> resolvedPaths;

    friend bool operator==(const ClipProvenanceData&, const ClipProvenanceData&) = default;

    // The recorded path's current place, or none when it was not found.
    std::optional<std::string> resolvedPath(const std::string& recordedPath) const;

    // Reads the media's sidecar and resolves its sources, one entry after
    // another: a path is kept when a file exists there (links followed),
    // otherwise its asset ID is looked up in `store` (one read each) and the
    // indexed path kept when a file exists there. `store` may be null (the
    // index did not open). Blocks on the disk and the index; any thread.
    static std::optional<ClipProvenanceData> read(const std::filesystem::path& media, const TranscriptStore* store);

    using Completion = std::function<void(std::optional<ClipProvenanceData>)>;
    // read() on the launcher; `done` runs on the main thread, and not at all
    // when the receiver (a main-thread object) is gone first or the task was
    // cancelled. Needs a QCoreApplication.
    static TaskHandle load(TaskLauncher& launcher, std::filesystem::path media,
                           std::shared_ptr<const TranscriptStore> store, QObject* receiver, Completion done);

    // For tools: every field, the date as ISO 8601, paths as text.
    Json toJson() const;
};

// One source of the card: its recorded path and its entries in origin order.
struct ClipProvenanceSourceGroup {
    std::string path;
    std::vector<ClipOriginEntry> entries;

    friend bool operator==(const ClipProvenanceSourceGroup&, const ClipProvenanceSourceGroup&) = default;
};

// The entries grouped by source path, the groups in the order their paths
// first occur.
std::vector<ClipProvenanceSourceGroup> clipProvenanceSourceGroups(const std::vector<ClipOriginEntry>& origin);

// "Precise (re-encode)", the export mode's title for a stored raw value, or
// the stored text itself for anything else.
std::string clipProvenanceModeLabel(std::string_view storedMode);

// The length an entry shows: its end minus its start, 0 when negative.
double clipOriginEntryLength(const ClipOriginEntry& entry);

}  // namespace tovrin
