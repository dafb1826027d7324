#pragma once
// Where videos resume: the last meaningful position of each video, kept up
// to a number of records. For now the store keeps its records in memory
// only; it is made with the configuration it will keep them by.
//
//   VideoPlaybackProgressStore store;   // 500 records, 5 s meaningful, 15 s / 95 % complete, 5 s debounce
//   store.load();                       // no file: no records
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>

namespace tovrin {

struct VideoPlaybackProgressConfiguration {
    std::int64_t maximumRecordCount = 500;
    // Positions before this are not worth resuming.
    double meaningfulPositionSeconds = 5.0;
    // A video with this little left, or this much watched, counts as finished.
    double completionRemainingSeconds = 15.0;
    double completionFraction = 0.95;
    // Positions are written at most this often while a video plays.
    std::chrono::milliseconds durableWriteDebounce{5000};
    friend bool operator==(const VideoPlaybackProgressConfiguration&, const VideoPlaybackProgressConfiguration&) = default;
};

class VideoPlaybackProgressStore {
public:
    using Configuration = VideoPlaybackProgressConfiguration;

    struct Record {
        double positionSeconds = 0;
        double durationSeconds = 0;
        friend bool operator==(const Record&, const Record&) = default;
    };

    explicit VideoPlaybackProgressStore(Configuration configuration = {}) : m_configuration(configuration) {}

    const Configuration& configuration() const { return m_configuration; }
    // Reads the stored records once; a store without a file has none. Never fails.
    void load() { m_isLoaded = true; }
    bool isLoaded() const { return m_isLoaded; }
    const std::map<std::filesystem::path, Record>& records() const { return m_records; }

private:
    Configuration m_configuration;
    bool m_isLoaded = false;
    std::map<std::filesystem::path, Record> m_records;
};

}  // namespace tovrin
