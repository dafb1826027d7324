#pragma once
// Change batches for a set of monitored folder roots, and the stream that
// carries them from the watching thread to a consumer.
//
//   auto source = std::make_shared<FSEventsChangeSource>();
//   AssetChangeSequence changes = source->changes({"/media/disk/Clips"}, 0);
//   while (auto batch = changes.next(stop)) reconcile(batch->dirtyRootPaths);
//
// A source only says that something changed under a root and whether the
// history of a batch can be trusted in detail; what changed is found by the
// next census. The sequence buffers without bound, so nothing is lost while
// the consumer is busy.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

// Raw values are the case names.
enum class AssetChangeRecoveryReason {
    mustScanSubdirectories = 1,
    userDropped,
    kernelDropped,
    eventIdentifiersWrapped,
    rootChanged,
    volumeMounted,
    volumeUnmounted,
};

const char* rawValue(AssetChangeRecoveryReason reason);
// A text naming no case gives no reason.
std::optional<AssetChangeRecoveryReason> assetChangeRecoveryReasonFromRaw(std::string_view raw);
// Every case, in declaration order.
const std::vector<AssetChangeRecoveryReason>& allAssetChangeRecoveryReasons();

struct AssetChangeBatch {
    std::set<std::string> dirtyRootPaths;
    std::uint64_t latestEventID = 0;
    std::set<AssetChangeRecoveryReason> recoveryReasons;
    std::set<std::string> changedPaths;  // only when the source reports paths
    friend bool operator==(const AssetChangeBatch&, const AssetChangeBatch&) = default;
};

class FSEventsChangeSourceError : public std::runtime_error {
public:
    enum class Kind { noRoots = 1, streamCreationFailed, streamStartFailed };
    explicit FSEventsChangeSourceError(Kind kind);
    Kind kind() const { return m_kind; }
    static const char* message(Kind kind);

private:
    Kind m_kind;
};

namespace detail {
struct AssetChangeChannel;
}

// The producing end. The stream ends normally when the last shared owner of
// the continuation lets it go, so a producer that disappears never leaves
// its consumer waiting. Any thread.
class AssetChangeContinuation {
public:
    explicit AssetChangeContinuation(std::shared_ptr<detail::AssetChangeChannel> channel);
    ~AssetChangeContinuation();
    AssetChangeContinuation(const AssetChangeContinuation&) = delete;
    AssetChangeContinuation& operator=(const AssetChangeContinuation&) = delete;

    // Dropped once the stream has finished or terminated.
    void yield(AssetChangeBatch batch) const;
    // The consumer reads what is buffered, then the end (or the error, once).
    void finish(std::exception_ptr error = nullptr) const;
    // Runs once, on the thread where the stream terminates: finished, consumer
    // cancelled or consumer gone. Runs at once when that already happened.
    void setOnTermination(std::function<void()> handler) const;

private:
    std::shared_ptr<detail::AssetChangeChannel> m_channel;
};

// The consuming end; move-only. Destroying it terminates the stream.
class AssetChangeSequence {
public:
    struct Stream;
    // A new stream: the sequence and its continuation.
    static std::pair<AssetChangeSequence, std::shared_ptr<AssetChangeContinuation>> makeStream();
    // A sequence whose first request throws the error.
    static AssetChangeSequence failing(std::exception_ptr error);

    AssetChangeSequence(AssetChangeSequence&&) noexcept = default;
    AssetChangeSequence& operator=(AssetChangeSequence&&) noexcept;
    ~AssetChangeSequence();

    // The next batch, or nothing at the end of the sequence. A stop request
    // ends the sequence (it terminates) and answers nothing; a finishing
    // error is thrown once. One consumer thread at a time.
    std::optional<AssetChangeBatch> next(const std::stop_token& stop = {});

private:
    explicit AssetChangeSequence(std::shared_ptr<detail::AssetChangeChannel> channel);
    void terminate();
    std::shared_ptr<detail::AssetChangeChannel> m_channel;
};

class AssetChangeSource {
public:
    virtual ~AssetChangeSource() = default;
    // Returns at once, with the watching already started, so that changes made
    // while the caller is still busy are buffered for it. since: an event
    // identifier; 0 means from now. Failures end the sequence by throwing
    // FSEventsChangeSourceError at its first request.
    virtual AssetChangeSequence changes(const std::vector<std::filesystem::path>& roots, std::uint64_t since) = 0;
};

// One event of a delivery; an absent path is skipped.
struct AssetChangeEvent {
    std::optional<std::string> path;
    std::set<AssetChangeRecoveryReason> reasons;
    std::uint64_t eventID = 0;
};

// Event identifiers of this process: seeded from the wall clock in
// microseconds, so they also grow across runs. Any thread.
std::uint64_t nextAssetChangeEventID();

// Watches monitored roots with inotify. One inotify instance and one reading
// thread per source; one watch per root and per ancestor of a root, so that a
// root removed, renamed away or unmounted is reported as rootChanged (or
// volumeUnmounted) of that root, and watched again once its path is a folder
// again. A queue overflow reports kernelDropped with every root of every open
// stream dirty. The first event after a quiet latency is delivered at once;
// later ones are gathered for the latency into one delivery. inotify keeps no
// history: every stream starts from now, whatever since says.
class FSEventsChangeSource final : public AssetChangeSource {
public:
    static constexpr const char* kIntelligenceLabel = "com.tovrin.mac.intelligence.fsevents";
    static constexpr const char* kBrowserLabel = "com.tovrin.mac.browser.fsevents";
    static constexpr int kLatencyMs = 500;

    struct Options {
        std::string label = kIntelligenceLabel;  // also the trace category
        bool reportsPaths = false;
        int latencyMs = kLatencyMs;
    };

    FSEventsChangeSource();
    explicit FSEventsChangeSource(Options options);
    // Stops every open stream; their consumers see the end of their sequences.
    ~FSEventsChangeSource() override;
    FSEventsChangeSource(const FSEventsChangeSource&) = delete;
    FSEventsChangeSource& operator=(const FSEventsChangeSource&) = delete;

    AssetChangeSequence changes(const std::vector<std::filesystem::path>& roots, std::uint64_t since) override;

    const std::string& label() const;
    bool reportsPaths() const;
    int latencyMs() const;

    // Standardised, links resolved, duplicates dropped, in ascending order.
    static std::vector<std::string> normalizedRoots(const std::vector<std::filesystem::path>& roots);
    // One delivery into at most one batch: each event makes the longest root
    // at or above its path dirty; a delivery where no event matched makes
    // every root dirty; nothing without dirty roots or reasons.
    static std::optional<AssetChangeBatch> batchForDelivery(const std::vector<std::string>& roots, bool reportsPaths,
                                                            const std::vector<AssetChangeEvent>& events);

    // Inspection: the open streams, the inotify watches held, and how many
    // streams have been torn down.
    std::size_t activeStreamCount() const;
    std::size_t watchCount() const;
    std::size_t stoppedStreamCount() const;

    struct State;
    struct Box;
    struct Engine;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
