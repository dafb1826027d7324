#pragma once
// Where videos resume: the last position worth resuming of each video file,
// newest first, at most 500, kept in "video-playback-progress.json" in the
// support folder. A record belongs to its file by path and by size and
// dates; a changed file loses its record, a renamed or moved one is found
// again through its locator record (our stand-in for a file bookmark).
//
//   VideoPlaybackProgressStore store(VideoPlaybackProgressStore::InFolder{support});
//   auto identity = VideoPlaybackProgressStore::fileIdentity("/media/Talk.mov");
//   if (identity) {
//       auto resume = store.resumePosition(*identity);          // seconds, or none
//       store.recordPosition(*identity, now, 812.4, 3600);      // written within 5 s
//       store.flush();                                          // written now
//   }
//   VideoPlaybackProgressStore memoryOnly;                      // never reads or writes a file
//
// Changes are written whole and atomically: at once by flush, otherwise once
// per debounce (5 s) after the first unsaved change. A damaged file is moved
// aside ("video-playback-progress.corrupt.json", then "-1" ... "-99") and
// the store starts empty; a failed write is reported (TVR-MED-0001, under
// Media) on every attempt while the records stay in memory.
//
// Main thread only (the debounced write runs on the main thread's event loop).

#include "Tovrin/core/file_operations.h"
#include "Tovrin/core/tovrin_failure.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct VideoPlaybackProgressConfiguration {
    std::int64_t maximumRecordCount = 500;
    // Positions before this are not worth resuming.
    double meaningfulPositionSeconds = 5.0;
    // A video with this little left, or this much watched, counts as finished.
    double completionRemainingSeconds = 15.0;
    double completionFraction = 0.95;
    // Delay from the first unsaved change to the write.
    std::chrono::milliseconds durableWriteDebounce{5000};
    friend bool operator==(const VideoPlaybackProgressConfiguration&, const VideoPlaybackProgressConfiguration&) = default;
};

class VideoPlaybackProgressStore {
public:
    using Configuration = VideoPlaybackProgressConfiguration;
    using Bytes = std::vector<std::uint8_t>;

    static constexpr const char* kFileName = "video-playback-progress.json";
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr const char* kWriteFailureTitle = "Playback Position Could Not Be Saved";
    static constexpr const char* kWriteFailureMessage = "Tovrin could not update local video progress.";
    static constexpr const char* kWriteFailureSuggestion = "Check access to Tovrin\u2019s support folder.";

    // A video file as it is now. Equal member by member.
    struct FileIdentity {
        std::string url;               // the standardised absolute path
        std::optional<Bytes> bookmark; // its locator record; none when it could not be made
        std::int64_t fileSize = 0;
        SystemTime modificationDate;
        // The birth time; the modification time where the file system keeps none.
        SystemTime creationDate;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    struct Record {
        std::string path;
        std::optional<Bytes> bookmark;
        double positionSeconds = 0;
        double durationSeconds = 0;
        std::int64_t fileSize = 0;
        SystemTime modificationDate;
        SystemTime creationDate;
        SystemTime updatedAt;
        friend bool operator==(const Record&, const Record&) = default;
    };

    // The delayed write's wait: one single-shot wait at a time. Tests give a
    // fake one and fire it themselves.
    class WriteTimer {
    public:
        virtual ~WriteTimer() = default;
        // Calls fire once on this thread after delay, unless cancelled first.
        virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
        virtual void cancel() = 0;
    };

    struct Services {
        // FileOperations::system() when null.
        std::shared_ptr<const FileOperations> fileManager;
        // reportFailure under the media area when empty.
        std::function<void(const TovrinFailure&)> report;
        // A precise single-shot QTimer when null.
        std::unique_ptr<WriteTimer> timer;
    };

    // The folder form: the file is folder / kFileName.
    struct InFolder {
        std::filesystem::path folder;
    };

    // The file-less form: records in memory only, never read or written.
    explicit VideoPlaybackProgressStore(Configuration configuration = {});
    // The file form; without a file, the file-less form. Loads at once.
    explicit VideoPlaybackProgressStore(std::optional<std::filesystem::path> fileURL, Configuration configuration = {},
                                        Services services = {});
    explicit VideoPlaybackProgressStore(const InFolder& folder, Configuration configuration = {}, Services services = {});
    // A waiting write is dropped: nothing is written at destruction.
    ~VideoPlaybackProgressStore();
    VideoPlaybackProgressStore(const VideoPlaybackProgressStore&) = delete;
    VideoPlaybackProgressStore& operator=(const VideoPlaybackProgressStore&) = delete;

    // The file as it is now (a final symbolic link followed): none unless
    // it is a regular file whose status can be read. Reads the disk; any thread.
    static std::optional<FileIdentity> fileIdentity(const std::filesystem::path& url);

    // The remembered position when it is worth resuming. A record whose file
    // changed is removed; one found through its locator under the new path is
    // moved there. Either change is written after the debounce. Never fails.
    std::optional<double> resumePosition(const FileIdentity& identity);
    // Stores position (clamped into 0 ... duration) when it is worth keeping,
    // else removes the file's record; a non-finite position or a duration not
    // above 0 changes nothing. Never fails.
    void recordPosition(const FileIdentity& identity, SystemTime updatedAt, double positionSeconds, double durationSeconds);
    // Removes every record of the path.
    void forget(const std::filesystem::path& url);
    // Drops the waiting write and writes now if anything is unsaved.
    void flush();

    // Position p is meaningful and, with duration d, not complete.
    bool isWorthKeeping(double positionSeconds, double durationSeconds) const;

    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    const Configuration& configuration() const { return m_configuration; }
    const std::shared_ptr<const FileOperations>& fileManager() const { return m_fileManager; }
    // Newest first after loading and pruning; new records at the front.
    std::vector<Record> records() const;
    bool hasPendingWrite() const { return m_hasPendingWrite; }
    bool isDirty() const { return m_isDirty; }
    std::int64_t durableWriteCount() const { return m_durableWriteCount; }
    // Loading happens in the constructor; a store is always loaded.
    bool isLoaded() const { return true; }

    // The file's form: compact, sorted keys, "/" written "\/".
    static std::string encodeArchive(const std::vector<Record>& records);
    static Json encodeRecord(const Record& record);
    // Throws json::DecodingError for any file the store cannot read.
    static std::vector<Record> decodeArchive(std::string_view bytes);

private:
    struct Entry;

    void load();
    bool removeRecords(const std::string& path);
    void prune();
    void scheduleDurableWrite();
    void writeIfDirty();
    void quarantineDamagedFile(const std::filesystem::path& file);
    void markChanged();
    void reportWriteFailure(const std::error_code& error);
    std::size_t findLocated(const std::string& pathKey, const FileIdentity& identity) const;

    std::optional<std::filesystem::path> m_fileURL;
    Configuration m_configuration;
    std::shared_ptr<const FileOperations> m_fileManager;
    std::function<void(const TovrinFailure&)> m_report;
    std::unique_ptr<WriteTimer> m_timer;
    std::vector<Entry> m_entries;
    bool m_hasPendingWrite = false;
    // Each wait carries its number, so a wait that was cancelled never writes.
    std::uint64_t m_writeGeneration = 0;
    bool m_isDirty = false;
    std::int64_t m_durableWriteCount = 0;
};

}  // namespace tovrin
