/*
 * Carries change batches from a producing thread to one consumer through a channel that both ends
 * share. The continuation appends to the channel's buffer and wakes the consumer, which blocks in
 * next() until a batch, the end or a stop request arrives. Two flags close a stream: finished
 * shuts the producing side, and terminated records that the termination handler has been claimed.
 * The rest converts recovery reasons to and from text, words the source's errors and hands out
 * event identifiers.
 */
#include "Tovrin/library/asset_change_source.h"

#include <array>
#include <atomic>
#include <chrono>

namespace tovrin {

namespace {

// Both name lookups and the list of all cases read this table, so its rows have to follow the
// enum's order. A size larger than the rows would leave an entry with a null name for the text
// lookup to read.
constexpr std::array<std::pair<AssetChangeRecoveryReason, const char*>, 7> kReasonNames{{
    {AssetChangeRecoveryReason::mustScanSubdirectories, "mustScanSubdirectories"},
    {AssetChangeRecoveryReason::userDropped, "userDropped"},
    {AssetChangeRecoveryReason::kernelDropped, "kernelDropped"},
    {AssetChangeRecoveryReason::eventIdentifiersWrapped, "eventIdentifiersWrapped"},
    {AssetChangeRecoveryReason::rootChanged, "rootChanged"},
    {AssetChangeRecoveryReason::volumeMounted, "volumeMounted"},
    {AssetChangeRecoveryReason::volumeUnmounted, "volumeUnmounted"},
}};

}  // namespace

const char* rawValue(AssetChangeRecoveryReason reason) {
    for (const auto& [value, name] : kReasonNames)
        if (value == reason) return name;
    return "";
}

std::optional<AssetChangeRecoveryReason> assetChangeRecoveryReasonFromRaw(std::string_view raw) {
    for (const auto& [value, name] : kReasonNames)
        if (raw == name) return value;
    return std::nullopt;
}

const std::vector<AssetChangeRecoveryReason>& allAssetChangeRecoveryReasons() {
    static const std::vector<AssetChangeRecoveryReason> all = [] {
        std::vector<AssetChangeRecoveryReason> out;
        for (const auto& entry : kReasonNames) out.push_back(entry.first);
        return out;
    }();
    return all;
}

const char* FSEventsChangeSourceError::message(Kind kind) {
    switch (kind) {
    case Kind::noRoots: return "FSEvents requires at least one monitored root.";
    case Kind::streamCreationFailed: return "FSEvents could not create the monitored-root stream.";
    case Kind::streamStartFailed: return "FSEvents could not start the monitored-root stream.";
    }
    return "";
}

FSEventsChangeSourceError::FSEventsChangeSourceError(Kind kind) : std::runtime_error(message(kind)), m_kind(kind) {}

std::uint64_t nextAssetChangeEventID() {
    // The one counter of the process: identifiers must grow across every
    // source and every run.
    static std::atomic<std::uint64_t> counter{static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count())};
    // fetch_add returns the value before the addition: from a seed of 1000 the first caller gets
    // 1001, the next 1002. Relaxed order is enough, since no other data is published through the
    // counter.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace detail {

struct AssetChangeChannel {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<AssetChangeBatch> buffer;
    bool finished = false;
    bool terminated = false;
    bool cancelled = false;
    std::exception_ptr error;
    std::function<void()> onTermination;

    // Marks the stream terminated and runs the handler once, outside the lock.
    void terminate() {
        // Moved out under the lock and called after it, so the handler may use the stream again
        // without deadlocking on this mutex.
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            if (terminated) return;
            terminated = true;
            handler = std::move(onTermination);
            onTermination = nullptr;
        }
        changed.notify_all();
        if (handler) handler();
    }
};

}  // namespace detail

AssetChangeContinuation::AssetChangeContinuation(std::shared_ptr<detail::AssetChangeChannel> channel)
    : m_channel(std::move(channel)) {}

AssetChangeContinuation::~AssetChangeContinuation() { finish(); }

void AssetChangeContinuation::yield(AssetChangeBatch batch) const {
    {
        std::lock_guard lock(m_channel->mutex);
        if (m_channel->finished || m_channel->terminated) return;
        m_channel->buffer.push_back(std::move(batch));
    }
    m_channel->changed.notify_all();
}

void AssetChangeContinuation::finish(std::exception_ptr error) const {
    {
        std::lock_guard lock(m_channel->mutex);
        // The first finish decides how the stream ends; a later one, such as the destructor's,
        // cannot replace its error.
        if (m_channel->finished) return;
        m_channel->finished = true;
        m_channel->error = std::move(error);
    }
    m_channel->changed.notify_all();
    // Runs the handler on this thread but leaves the buffer alone, so batches already queued can
    // still be read.
    m_channel->terminate();
}

void AssetChangeContinuation::setOnTermination(std::function<void()> handler) const {
    {
        std::lock_guard lock(m_channel->mutex);
        // Until termination, a new handler replaces the previous one, which is then not run.
        if (!m_channel->terminated) {
            m_channel->onTermination = std::move(handler);
            return;
        }
    }
    if (handler) handler();
}

AssetChangeSequence::AssetChangeSequence(std::shared_ptr<detail::AssetChangeChannel> channel)
    : m_channel(std::move(channel)) {}

std::pair<AssetChangeSequence, std::shared_ptr<AssetChangeContinuation>> AssetChangeSequence::makeStream() {
    auto channel = std::make_shared<detail::AssetChangeChannel>();
    auto continuation = std::make_shared<AssetChangeContinuation>(channel);
    return {AssetChangeSequence(std::move(channel)), std::move(continuation)};
}

AssetChangeSequence AssetChangeSequence::failing(std::exception_ptr error) {
    auto [sequence, continuation] = makeStream();
    continuation->finish(std::move(error));
    // A structured binding is not moved implicitly on return, and a sequence cannot be copied.
    return std::move(sequence);
}

AssetChangeSequence& AssetChangeSequence::operator=(AssetChangeSequence&& other) noexcept {
    if (this != &other) {
        terminate();
        m_channel = std::move(other.m_channel);
    }
    return *this;
}

AssetChangeSequence::~AssetChangeSequence() { terminate(); }

void AssetChangeSequence::terminate() {
    if (m_channel) m_channel->terminate();
}

std::optional<AssetChangeBatch> AssetChangeSequence::next(const std::stop_token& stop) {
    if (!m_channel) return std::nullopt;
    auto channel = m_channel;
    // Registered before the lock is taken, because a stop requested earlier runs the callback
    // right here and the mutex is not recursive. The lock is declared later and so released first:
    // the callback's destructor waits for a running callback, which may itself need the mutex.
    std::stop_callback wake(stop, [channel] {
        {
            std::lock_guard lock(channel->mutex);
            channel->cancelled = true;
        }
        channel->changed.notify_all();
    });
    std::unique_lock lock(channel->mutex);
    channel->changed.wait(lock, [&] {
        return !channel->buffer.empty() || channel->finished || channel->terminated || channel->cancelled;
    });
    // Checked before the buffer, so a stop request drops any backlog. The flag stays set, and
    // later calls also answer nothing.
    if (channel->cancelled) {
        lock.unlock();
        channel->terminate();
        return std::nullopt;
    }
    if (!channel->buffer.empty()) {
        AssetChangeBatch batch = std::move(channel->buffer.front());
        channel->buffer.pop_front();
        return batch;
    }
    if (channel->error) {
        // Taken out of the channel, so the following request sees a normal end.
        auto error = std::exchange(channel->error, nullptr);
        std::rethrow_exception(error);
    }
    return std::nullopt;
}

}  // namespace tovrin
