/*
 * Keeps the desktop's display in step with one weakly held source through a loop of reading,
 * tracking and queued refreshing. A snapshot taken inside a tracking scope records which
 * properties it read; the first change of one of them queues a refresh, and a new round of
 * tracking follows it. Commands from the desktop go the other way, through handle() to the source,
 * and end in the same refresh(). A generation number ties queued work to the activation that began
 * it, so work left over from an earlier source does nothing.
 */
#include "Tovrin/playback/now_playing_coordinator.h"

#include "Tovrin/observation/observable.h"
#include "Tovrin/playback/mpris_now_playing_system.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

// Also keeps NaN out of the comparisons in refresh(): NaN equals nothing, itself included, so an
// unknown duration would be republished on every refresh. -3 and NaN give 0; 12.5 stays.
double finiteOrZero(double seconds) { return std::isfinite(seconds) && seconds >= 0 ? seconds : 0; }

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// The properties one snapshot read, and the subscriptions that turn their
// first change (or the destruction of their owner) into one queued refresh.
class NowPlayingCoordinator::Tracking final : public ObservationReads {
public:
    void recordRead(const ObservableObject& owner, PropertyId id) override {
        const std::pair<const ObservableObject*, PropertyId> read(&owner, id);
        // Compared as a pair, so the same id on two owners counts as two reads, while a property
        // read twice is kept once.
        if (std::find(m_reads.begin(), m_reads.end(), read) == m_reads.end()) m_reads.push_back(read);
    }

    // Calls fired once, on the first change of anything read.
    void subscribe(std::function<void()> fired) {
        m_fired = std::move(fired);
        // One changed and one destroyed connection per owner, however many of its properties were
        // read.
        std::vector<const ObservableObject*> owners;
        for (const auto& [owner, id] : m_reads)
            if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
        for (const ObservableObject* owner : owners) {
            // No context object: this tracking disconnects them itself, and
            // the owner's destroyed() must still reach it.
            m_connections.push_back(QObject::connect(owner, &ObservableObject::changed, [this, owner](PropertyId id) {
                // changed() announces each property of the owner; ids the snapshot did not read
                // are ignored here.
                if (std::find(m_reads.begin(), m_reads.end(), std::make_pair(owner, id)) != m_reads.end()) fire();
            }));
            m_connections.push_back(QObject::connect(owner, &QObject::destroyed, [this] { fire(); }));
        }
    }

    // The connections have no context object to end them, so left in place they would call into a
    // deleted Tracking.
    ~Tracking() override { disconnectAll(); }

private:
    void fire() {
        // Disconnecting first makes a burst count once: if title and duration change in the same
        // turn, one refresh is queued and reads both.
        disconnectAll();
        if (auto fired = std::exchange(m_fired, nullptr)) fired();
    }
    void disconnectAll() {
        for (const auto& connection : m_connections) QObject::disconnect(connection);
        m_connections.clear();
    }

    std::vector<std::pair<const ObservableObject*, PropertyId>> m_reads;
    std::vector<QMetaObject::Connection> m_connections;
    std::function<void()> m_fired;
};

const std::shared_ptr<NowPlayingCoordinator>& NowPlayingCoordinator::shared() {
    static const auto coordinator = std::make_shared<NowPlayingCoordinator>(
        std::make_shared<MprisNowPlayingSystem>([] { return QDBusConnection::sessionBus(); }));
    return coordinator;
}

// An empty clock falls back to the steady one, so refresh() can call m_now unchecked.
NowPlayingCoordinator::NowPlayingCoordinator(std::shared_ptr<NowPlayingSystem> system, Clock now)
    : m_system(std::move(system)), m_now(now ? std::move(now) : Clock(steadyNow)) {}

NowPlayingCoordinator::~NowPlayingCoordinator() = default;

std::optional<NowPlayingSnapshot> NowPlayingCoordinator::snapshotOf(const NowPlayingSource& source) {
    std::optional<std::string> title = source.nowPlayingTitle();
    // Without a title nothing further is read, so a tracked snapshot then depends only on what the
    // title getter read.
    if (!title) return std::nullopt;
    NowPlayingSnapshot snapshot;
    snapshot.title = std::move(*title);
    snapshot.duration = finiteOrZero(source.duration());
    snapshot.elapsed = finiteOrZero(source.currentTime());
    snapshot.isPlaying = source.isPlaying();
    // The rate is read only while playing. A rate change during pause therefore wakes nothing; the
    // change of play state does, and the next snapshot reads the new rate.
    snapshot.rate = snapshot.isPlaying ? source.playbackRate() : 0.0f;
    snapshot.isVideo = source.isVideo();
    return snapshot;
}

void NowPlayingCoordinator::activate(const std::shared_ptr<NowPlayingSource>& source) {
    m_owner = source;
    // The old generation and its subscriptions end before the new source is read. Forgetting the
    // last publication makes refresh() publish even if the new source's state equals the old
    // one's.
    ++m_trackingGeneration;
    m_tracking.reset();
    m_lastPublished.reset();
    const double interval = source ? source->skipInterval() : 0;
    m_system->setCommandHandler(
        [weak = QPointer<NowPlayingCoordinator>(this)](const NowPlayingCommand& command) {
            return weak ? weak->handle(command) : false;
        },
        interval);
    refresh();
    if (!m_owner.expired()) startTracking(m_trackingGeneration);
}

// A player that has already been replaced may still call this; the comparison keeps it from
// clearing its successor's display.
void NowPlayingCoordinator::deactivate(const NowPlayingSource* source) {
    const auto owner = m_owner.lock();
    if (!owner || owner.get() != source) return;
    m_owner.reset();
    ++m_trackingGeneration;
    m_tracking.reset();
    m_lastPublished.reset();
    m_system->publish(std::nullopt);
    m_system->setCommandHandler(nullptr, 0);
}

// A followed source without a title clears the display even if nothing of its own was published,
// because the previous source's entry may still be showing.
void NowPlayingCoordinator::refresh() {
    const auto owner = m_owner.lock();
    const std::optional<NowPlayingSnapshot> snapshot = owner ? snapshotOf(*owner) : std::nullopt;
    if (snapshot) {
        const auto now = m_now();
        if (m_lastPublished) {
            const NowPlayingSnapshot& last = m_lastPublished->snapshot;
            if (last.title == snapshot->title && last.duration == snapshot->duration && last.rate == snapshot->rate &&
                last.isPlaying == snapshot->isPlaying) {
                // Where the desktop's own clock should be by now. Published at 10 s with rate 1,
                // four seconds ago, gives 14: a position of 14.9 is left alone, 16 is published.
                // At rate 0 the expected position stays at 10.
                const double extrapolated = last.elapsed + secondsBetween(m_lastPublished->at, now) * double(last.rate);
                if (std::fabs(snapshot->elapsed - extrapolated) <= kPositionToleranceSeconds) return;
            }
        }
        m_system->publish(snapshot);
        // Stored only on publication, so small drifts add up against it instead of being forgiven
        // at each refresh.
        m_lastPublished = Published{*snapshot, now};
        return;
    }
    // Nothing shown and nobody followed: leave the desktop alone.
    if (m_lastPublished || owner) m_system->publish(std::nullopt);
    m_lastPublished.reset();
}

bool NowPlayingCoordinator::handle(const NowPlayingCommand& command) {
    // The locked pointer keeps the source alive until the command and the refresh after it are
    // done.
    const auto owner = m_owner.lock();
    if (!owner) return false;
    using Kind = NowPlayingCommand::Kind;
    switch (command.kind) {
    case Kind::play: owner->play(); break;
    case Kind::pause: owner->pause(); break;
    case Kind::togglePlayPause: owner->togglePlayPause(); break;
    case Kind::skipForward: owner->seek(owner->currentTime() + owner->skipInterval()); break;
    // At 4 s with a 10 s interval this seeks to 0, not to -6.
    case Kind::skipBackward: owner->seek(std::max(owner->currentTime() - owner->skipInterval(), 0.0)); break;
    case Kind::seek: owner->seek(command.seekTarget); break;
    }
    refresh();
    return true;
}

void NowPlayingCoordinator::startTracking(std::uint64_t generation) {
    const auto owner = m_owner.lock();
    if (!owner) return;
    auto tracking = std::make_unique<Tracking>();
    {
        // Reads are recorded only while this scope lives. refresh() opens none, so the source is
        // read again here just for tracking.
        const ObservationReads::Scope scope(tracking.get());
        (void)snapshotOf(*owner);
    }
    tracking->subscribe([this, generation] {
        // A new turn: the change is still being announced, and the
        // subscriptions must not be torn down from inside their own signal.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // If A is activated as generation 1, changes, and B is activated as 2 before this
                // runs, the call still holds 1 and stops, so B is not tracked twice.
                if (generation != m_trackingGeneration) return;
                refresh();
                // A Tracking fires once, so following the source further takes a new one.
                if (!m_owner.expired()) startTracking(generation);
            },
            Qt::QueuedConnection);
    });
    m_tracking = std::move(tracking);
}

}  // namespace tovrin
