// The inotify change source. One reading thread per source stands for the
// serial queue every delivery runs on; the watch table lives under its own
// lock, never held together with a box's lock or the source's lock, and never
// held while a batch is yielded or a box is stopped.
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/asset_change_source.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

using Clock = std::chrono::steady_clock;

// IN_ONLYDIR makes adding the watch fail when the path is not a directory, so a plain file can
// never serve as a root.
constexpr std::uint32_t kRootMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On an ancestor only the next path component matters: its leaving shows a
// root that vanished, its arrival a root that may be back.
constexpr std::uint32_t kAncestorMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string threadName(const std::string& label) {
    // Linux thread names hold 15 bytes.
    std::string word = label;
    // "com.tovrin.mac.library.scan" loses the prefix, is cut at the next dot and gives
    // "fsev-library". The final cut matters because pthread_setname_np refuses longer names.
    const std::string prefix = "com.tovrin.mac.";
    if (word.rfind(prefix, 0) == 0) word = word.substr(prefix.size());
    word = word.substr(0, word.find('.'));
    return ("fsev-" + word).substr(0, 15);
}

}  // namespace

// One open stream. The owning reference sits in State::activeStreams; subscriptions and pending
// entries hold weak ones, and the box points weakly at engine and state, so no ownership cycle
// arises.
struct FSEventsChangeSource::Box {
    std::vector<std::string> roots;
    bool reportsPaths = false;
    std::uint64_t id = 0;
    std::weak_ptr<Engine> engine;
    std::weak_ptr<State> state;  // for the torn-down count

    // Guards the three fields below. The fields above are filled in before the box is shared and
    // are read without it.
    std::mutex lock;
    std::shared_ptr<AssetChangeContinuation> continuation;
    bool stream = false;  // the watches are registered
    bool stopped = false;

    ~Box() { stop(); }
    void stop();
    void deliver(const std::vector<AssetChangeEvent>& events);
};

// Owns the inotify descriptor, the watch table and the reading thread that serve all streams of
// one source.
struct FSEventsChangeSource::Engine : std::enable_shared_from_this<FSEventsChangeSource::Engine> {
    // inotify returns the same descriptor when one folder is added twice, so a watch can serve
    // several streams and roots at once. Each subscription says for whom an event counts, and
    // whether the folder is the root itself or an ancestor of it.
    struct Subscription {
        std::weak_ptr<Box> box;
        std::uint64_t boxID = 0;
        std::size_t rootIndex = 0;
        bool isRoot = true;
        std::string component;  // the next component below an ancestor
        bool stale = false;
    };
    struct Watch {
        std::string path;
        std::vector<Subscription> subscriptions;
    };
    // Events held back for one box. The default windowEnd is the clock's epoch, so a new entry
    // counts as having an expired window and its first events go out at once.
    struct Pending {
        std::weak_ptr<Box> box;
        std::vector<AssetChangeEvent> events;
        Clock::time_point windowEnd{};
    };

    int fd = -1;
    int wakeFD = -1;
    int latencyMs = kLatencyMs;
    std::string label;
    std::thread thread;
    std::atomic<bool> quitting{false};

    mutable std::mutex watchLock;
    std::map<int, Watch> watches;

    // Only the reading thread touches these.
    std::map<std::uint64_t, Pending> pending;

    ~Engine() { shutdown(); }

    // The engine must already be owned by a shared_ptr, or shared_from_this throws. If either
    // descriptor fails no thread starts, and shutdown later closes whichever one was opened.
    bool start() {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wakeFD = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0 || wakeFD < 0) return false;
        // The thread co-owns the engine: when the owner goes away inside one of
        // its deliveries, the thread detaches and must not outlive what it reads.
        thread = std::thread([self = shared_from_this()] { self->run(); });
        ::pthread_setname_np(thread.native_handle(), threadName(label).c_str());
        return true;
    }

    // Can run more than once. The write wakes a poll that may be waiting without a timeout;
    // quitting is set first so that the woken thread sees it.
    void shutdown() {
        if (thread.joinable()) {
            quitting = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFD, &one, sizeof one);
            // A thread cannot join itself. After the detach the descriptors stay open, because run
            // still uses them; they are closed when the thread drops its reference and the
            // destructor comes through here again, with nothing left to join.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // released from one of its own deliveries
                return;
            }
            thread.join();
        }
        if (fd >= 0) ::close(fd);
        if (wakeFD >= 0) ::close(wakeFD);
        fd = wakeFD = -1;
    }

    // Under watchLock.
    bool addWatch(const std::string& path, std::uint32_t mask, Subscription subscription) {
        // Without IN_MASK_ADD a second add on the same folder would replace its mask. A folder
        // that is one stream's root and another's ancestor would then lose IN_MODIFY,
        // IN_CLOSE_WRITE and IN_ATTRIB.
        const int wd = ::inotify_add_watch(fd, path.c_str(), mask | IN_MASK_ADD);
        if (wd < 0) return false;
        Watch& watch = watches[wd];
        watch.path = path;
        watch.subscriptions.push_back(std::move(subscription));
        return true;
    }

    // Under watchLock. The ancestors are watched from the top down before the
    // root is looked at, so a folder that appears meanwhile is either seen
    // here or reported by its parent's watch.
    bool watchRoot(const std::shared_ptr<Box>& box, std::size_t rootIndex, bool rootRequired) {
        const std::string& root = box->roots[rootIndex];
        // For "/media/Clips" this collects ("/media", "Clips") and then ("/", "media"); the loop
        // below walks it backwards to start at the top. Below "/" the component starts at index 1,
        // since the parent's own slash is the separator.
        std::vector<std::pair<std::string, std::string>> ancestors;  // folder, next component
        for (std::string child = root; child != "/" && !child.empty();) {
            const std::string parent = parentDirectoryPath(child);
            if (parent.empty()) break;
            ancestors.emplace_back(parent, child.substr(parent == "/" ? 1 : parent.size() + 1));
            child = parent;
        }
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            // An ancestor that cannot be watched only loses the early notice.
            addWatch(it->first, kAncestorMask, {box, box->id, rootIndex, false, it->second});
        }
        // A root must exist when its stream opens. On a rewatch it may be gone, and the ancestor
        // watches then report its return.
        if (!rootRequired && !isDirectory(root)) return true;
        // The root can still vanish after the check above, so on a rewatch a failed add is
        // accepted as well.
        return addWatch(root, kRootMask, {box, box->id, rootIndex, true, {}}) || !rootRequired;
    }

    // Under watchLock. Drops the subscriptions of a box (or of one of its
    // roots) that are marked stale, or all of them, and the watches left empty.
    void unwatch(std::uint64_t boxID, std::optional<std::size_t> rootIndex, bool onlyStale = false) {
        // An empty rootIndex stands for all roots of the box.
        for (auto it = watches.begin(); it != watches.end();) {
            auto& subscriptions = it->second.subscriptions;
            std::erase_if(subscriptions, [&](const Subscription& s) {
                return s.boxID == boxID && (!rootIndex || s.rootIndex == *rootIndex) && (!onlyStale || s.stale);
            });
            // The kernel watch goes only with its last subscription, so other streams on the same
            // folder keep theirs. Removal queues an IN_IGNORED event, which handle drops because
            // the descriptor is no longer in the table.
            if (subscriptions.empty()) {
                ::inotify_rm_watch(fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Under watchLock. New watches first, then the old ones go, so that no
    // event falls in between.
    void rewatch(const std::shared_ptr<Box>& box, std::size_t rootIndex) {
        // Marking comes first because the new subscriptions often land in the same watch beside
        // the old ones. They start out not stale, so unwatch can tell the two apart.
        for (auto& [wd, watch] : watches)
            for (auto& s : watch.subscriptions)
                if (s.boxID == box->id && s.rootIndex == rootIndex) s.stale = true;
        watchRoot(box, rootIndex, false);
        unwatch(box->id, rootIndex, true);
    }

    // All or nothing: if the second root cannot be watched, the subscriptions already made for the
    // first are taken back.
    bool addStream(const std::shared_ptr<Box>& box) {
        std::lock_guard lock(watchLock);
        for (std::size_t i = 0; i < box->roots.size(); ++i) {
            if (!watchRoot(box, i, true)) {
                unwatch(box->id, std::nullopt);
                return false;
            }
        }
        return true;
    }

    void removeStream(std::uint64_t boxID) {
        std::lock_guard lock(watchLock);
        // After shutdown the descriptor is -1 and there is no kernel watch left to remove.
        if (fd >= 0) unwatch(boxID, std::nullopt);
    }

    // Counts kernel watches, not subscriptions: two streams on the same folder add up to one.
    std::size_t watchCount() const {
        std::lock_guard lock(watchLock);
        return watches.size();
    }

    void run() {
        std::vector<char> buffer(64 * 1024);
        while (!quitting) {
            // -1 lets poll sleep until an event or a wake-up. Only boxes with held-back events
            // shorten it, to the earliest window end.
            int timeoutMs = -1;
            const auto now = Clock::now();
            for (const auto& [id, p] : pending) {
                if (p.events.empty()) continue;
                // Rounded up, so that 0.4 ms left becomes a wait of 1 ms. Rounding down would give
                // 0 and keep the loop spinning until the window ended.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(p.windowEnd - now).count();
                const int ms = static_cast<int>(std::max<std::int64_t>(0, wait));
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFD, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeoutMs);
            // A signal only interrupts the wait, and the loop carries on. Any other poll error
            // ends the thread.
            if (ready < 0 && errno != EINTR) break;
            if (quitting) break;
            if (ready > 0 && (fds[0].revents & POLLIN)) readEvents(buffer);
            flushDue();
        }
    }

    // Events arrive for the boxes; each box's first event after a quiet
    // latency goes out at once, later ones wait for the window's end.
    void readEvents(std::vector<char>& buffer) {
        std::map<std::uint64_t, std::pair<std::weak_ptr<Box>, std::vector<AssetChangeEvent>>> arrived;
        // Reads until the non-blocking descriptor has nothing left. The lock is taken per buffer,
        // so streams can be added or removed between two reads.
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            std::lock_guard lock(watchLock);
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                // Records vary in length: len counts the name with its padding and is 0 when there
                // is no name.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                handle(*event, arrived);
            }
        }
        const auto now = Clock::now();
        std::vector<std::pair<std::shared_ptr<Box>, std::vector<AssetChangeEvent>>> deliveries;
        for (auto& [id, entry] : arrived) {
            Pending& p = pending[id];
            p.box = entry.first;
            p.events.insert(p.events.end(), entry.second.begin(), entry.second.end());
            // With a latency of 300 ms, an event at 0 goes out at once and opens a window. Events
            // at 100 and 200 stay in p.events until flushDue sends them as one batch at 300.
            if (now >= p.windowEnd) {
                p.windowEnd = now + std::chrono::milliseconds(latencyMs);
                if (auto box = p.box.lock()) deliveries.emplace_back(std::move(box), std::move(p.events));
                p.events.clear();
            }
        }
        // Delivered only after the bookkeeping is complete, because a delivery can close streams
        // or even release the source.
        for (auto& [box, events] : deliveries) box->deliver(events);
    }

    void flushDue() {
        const auto now = Clock::now();
        std::vector<std::pair<std::shared_ptr<Box>, std::vector<AssetChangeEvent>>> deliveries;
        for (auto it = pending.begin(); it != pending.end();) {
            Pending& p = it->second;
            if (!p.events.empty() && now >= p.windowEnd) {
                // A flush opens a new window, so a steady run of changes yields at most one batch
                // per latency period.
                p.windowEnd = now + std::chrono::milliseconds(latencyMs);
                if (auto box = p.box.lock()) deliveries.emplace_back(std::move(box), std::move(p.events));
                p.events.clear();
            }
            // The entry outlives its events until the window has passed, otherwise the next event
            // would go out too early. An empty entry sets no poll timeout, so it is removed on
            // some later wake.
            if (p.events.empty() && (p.box.expired() || now >= p.windowEnd)) {
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [box, events] : deliveries) box->deliver(events);
    }

    using Arrivals = std::map<std::uint64_t, std::pair<std::weak_ptr<Box>, std::vector<AssetChangeEvent>>>;

    // Under watchLock.
    void handle(const inotify_event& event, Arrivals& arrived) {
        // Checked before the table lookup, because an overflow event carries the descriptor -1 and
        // belongs to no watch.
        if (event.mask & IN_Q_OVERFLOW) {
            // History lost: every root of every open stream needs a full pass.
            for (const auto& [wd, watch] : watches) {
                for (const auto& s : watch.subscriptions) {
                    // Ancestor subscriptions point to the same roots and would only report them
                    // again.
                    if (!s.isRoot) continue;
                    auto box = s.box.lock();
                    if (!box) continue;
                    auto& slot = arrived[s.boxID];
                    slot.first = s.box;
                    slot.second.push_back(
                        {box->roots[s.rootIndex], {AssetChangeRecoveryReason::kernelDropped}, nextAssetChangeEventID()});
                }
            }
            return;
        }
        auto found = watches.find(event.wd);
        // Events may still be queued for a watch that has since been removed.
        if (found == watches.end()) return;
        // The name is padded with null bytes, so it is read as a C string and not by its length.
        // Events about the watched folder itself have no name.
        const std::string name = event.len ? std::string(event.name) : std::string();
        const std::uint64_t eventID = nextAssetChangeEventID();
        // Collected here and worked off after the loop: rewatch adds and erases subscriptions,
        // which would invalidate the vector being walked.
        std::vector<std::pair<std::shared_ptr<Box>, std::size_t>> toRewatch;
        // The watched folder itself was deleted, moved or unmounted, or the kernel dropped the
        // watch. IN_IGNORED and IN_UNMOUNT arrive without being asked for in the mask.
        const bool self = event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
        for (const auto& s : found->second.subscriptions) {
            auto box = s.box.lock();
            if (!box) continue;
            const std::string& root = box->roots[s.rootIndex];
            AssetChangeEvent out;
            out.eventID = eventID;
            if (s.isRoot) {
                if (self) {
                    out.path = root;
                    out.reasons.insert((event.mask & IN_UNMOUNT) ? AssetChangeRecoveryReason::volumeUnmounted
                                                                 : AssetChangeRecoveryReason::rootChanged);
                    toRewatch.emplace_back(box, s.rootIndex);
                } else {
                    // A nameless event, such as a change of the root's own attributes, reports the
                    // root. The root "/" already ends in a slash and gets no second one.
                    out.path = name.empty() ? root : (root == "/" ? "/" + name : root + "/" + name);
                }
            } else {
                // For the root "/media/Clips" the watch on "/media" has the component "Clips". A
                // new "/media/Other" is skipped, while a new "/media/Clips" is reported under the
                // root's path.
                const bool componentEvent = !name.empty() && name == s.component &&
                                            (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO));
                if (!componentEvent && !self) continue;
                out.path = root;
                out.reasons.insert((event.mask & IN_UNMOUNT) ? AssetChangeRecoveryReason::volumeUnmounted
                                                             : AssetChangeRecoveryReason::rootChanged);
                toRewatch.emplace_back(box, s.rootIndex);
            }
            auto& slot = arrived[s.boxID];
            slot.first = s.box;
            slot.second.push_back(std::move(out));
        }
        // A watch follows the inode, not the path: watch the path afresh.
        for (const auto& [box, index] : toRewatch) rewatch(box, index);
    }
};

// Shared so that termination callbacks can hold it weakly and find it gone once the source has
// been destroyed.
struct FSEventsChangeSource::State {
    Options options;
    std::shared_ptr<Engine> engine;
    bool engineStarted = false;
    std::atomic<std::size_t> stoppedStreams{0};
    std::atomic<std::uint64_t> nextBoxID{1};

    mutable std::mutex lock;
    std::map<Uuid, std::shared_ptr<Box>> activeStreams;
};

// Only the first call does anything. It takes what it needs under the box's lock and acts after
// releasing it, so neither the watch lock nor the continuation's own code is entered with the box
// locked.
void FSEventsChangeSource::Box::stop() {
    std::shared_ptr<AssetChangeContinuation> dropped;
    bool hadStream = false;
    {
        std::lock_guard guard(lock);
        if (stopped) return;
        stopped = true;
        // False when the watches were never registered; such a box is not counted as a stopped
        // stream.
        hadStream = std::exchange(stream, false);
        dropped = std::move(continuation);
    }
    if (hadStream) {
        if (auto e = engine.lock()) e->removeStream(id);
        if (auto s = state.lock()) ++s->stoppedStreams;
    }
    dropped.reset();  // the consumer's wait ends here, unless a delivery still holds it
}

// The local reference keeps the continuation alive when stop runs at the same time, so one last
// batch can still go out after the box has been marked stopped.
void FSEventsChangeSource::Box::deliver(const std::vector<AssetChangeEvent>& events) {
    std::shared_ptr<AssetChangeContinuation> target;
    {
        std::lock_guard guard(lock);
        if (stopped || !continuation) return;
        target = continuation;
    }
    if (auto batch = batchForDelivery(roots, reportsPaths, events)) target->yield(std::move(*batch));
}

FSEventsChangeSource::FSEventsChangeSource() : FSEventsChangeSource(Options{}) {}

FSEventsChangeSource::FSEventsChangeSource(Options options) : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
    m_state->engine = std::make_shared<Engine>();
    m_state->engine->latencyMs = m_state->options.latencyMs;
    m_state->engine->label = m_state->options.label;
    // A failed start does not throw here; each later call of changes reports it through its
    // sequence.
    m_state->engineStarted = m_state->engine->start();
}

FSEventsChangeSource::~FSEventsChangeSource() {
    // The boxes are moved out under the lock and stopped outside it, because a termination
    // callback takes the same lock. They stop before the engine shuts down, while the descriptor
    // is still open for removing watches.
    std::map<Uuid, std::shared_ptr<Box>> boxes;
    {
        std::lock_guard lock(m_state->lock);
        boxes.swap(m_state->activeStreams);
    }
    for (auto& [token, box] : boxes) box->stop();
    boxes.clear();
    m_state->engine->shutdown();
}

const std::string& FSEventsChangeSource::label() const { return m_state->options.label; }
bool FSEventsChangeSource::reportsPaths() const { return m_state->options.reportsPaths; }
int FSEventsChangeSource::latencyMs() const { return m_state->options.latencyMs; }

std::size_t FSEventsChangeSource::activeStreamCount() const {
    std::lock_guard lock(m_state->lock);
    return m_state->activeStreams.size();
}

std::size_t FSEventsChangeSource::watchCount() const { return m_state->engine->watchCount(); }
std::size_t FSEventsChangeSource::stoppedStreamCount() const { return m_state->stoppedStreams.load(); }

std::vector<std::string> FSEventsChangeSource::normalizedRoots(const std::vector<std::filesystem::path>& roots) {
    // The set sorts the roots and merges different spellings of one folder, such as "/media/Clips"
    // and a link to it.
    std::set<std::string> paths;
    for (const auto& root : roots) {
        std::string path = standardizedPath(root.string());
        std::error_code error;
        // Resolves the part that exists and keeps the rest, so a missing folder still gets a
        // usable path. On an error the standardised path stays.
        const auto resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) path = standardizedPath(resolved.string());
        paths.insert(path);
    }
    return {paths.begin(), paths.end()};
}

std::optional<AssetChangeBatch> FSEventsChangeSource::batchForDelivery(const std::vector<std::string>& roots,
                                                                        bool reportsPaths,
                                                                        const std::vector<AssetChangeEvent>& events) {
    AssetChangeBatch batch;
    bool anyEvent = false;
    bool anyMatched = false;
    for (const auto& event : events) {
        // An event without a path is skipped entirely, its reasons included.
        if (!event.path) continue;
        anyEvent = true;
        const std::string& path = *event.path;
        batch.latestEventID = std::max(batch.latestEventID, event.eventID);
        if (reportsPaths) batch.changedPaths.insert(path);
        batch.recoveryReasons.insert(event.reasons.begin(), event.reasons.end());
        const std::string* longest = nullptr;
        // The longest match wins: with the roots "/media" and "/media/Clips", a change to
        // "/media/Clips/a.mov" marks only the second. The slash check keeps "/media/Clips2/a.mov"
        // from matching "/media/Clips".
        for (const auto& root : roots) {
            const bool matches = path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                                  (root == "/" || path[root.size()] == '/'));
            if (matches && (!longest || root.size() > longest->size())) longest = &root;
        }
        if (longest) {
            anyMatched = true;
            batch.dirtyRootPaths.insert(*longest);
        }
    }
    // If no event lies below a root, all roots are marked, so the change leads to a wider pass
    // instead of being lost.
    if (anyEvent && !anyMatched) batch.dirtyRootPaths.insert(roots.begin(), roots.end());
    if (batch.dirtyRootPaths.empty() && batch.recoveryReasons.empty()) return std::nullopt;
    return batch;
}

AssetChangeSequence FSEventsChangeSource::changes(const std::vector<std::filesystem::path>& rootURLs,
                                                  std::uint64_t /*since: inotify keeps no history*/) {
    const auto roots = normalizedRoots(rootURLs);
    // Reported through the sequence like the later failures, so the consumer handles them in one
    // place.
    if (roots.empty())
        return AssetChangeSequence::failing(
            std::make_exception_ptr(FSEventsChangeSourceError(FSEventsChangeSourceError::Kind::noRoots)));

    auto [sequence, continuation] = AssetChangeSequence::makeStream();
    auto box = std::make_shared<Box>();
    box->roots = roots;
    box->reportsPaths = m_state->options.reportsPaths;
    box->id = m_state->nextBoxID++;
    box->engine = m_state->engine;
    box->state = m_state;
    box->continuation = continuation;
    const Uuid token = Uuid::random();
    {
        std::lock_guard lock(m_state->lock);
        m_state->activeStreams[token] = box;
    }

    // The box holds the continuation and the continuation holds this callback, so strong
    // references here would keep all of them alive.
    std::weak_ptr<Box> weakBox = box;
    std::weak_ptr<State> weakState = m_state;
    continuation->setOnTermination([weakBox, weakState, token] {
        if (auto b = weakBox.lock()) b->stop();
        if (auto s = weakState.lock()) {
            // Declared outside the locked block so that the box is stopped, and perhaps destroyed,
            // after the state's lock is released. The entry may already be gone when the source is
            // being destroyed.
            std::shared_ptr<Box> removed;
            {
                std::lock_guard lock(s->lock);
                auto it = s->activeStreams.find(token);
                if (it != s->activeStreams.end()) {
                    removed = std::move(it->second);
                    s->activeStreams.erase(it);
                }
            }
            if (removed) removed->stop();
        }
    });

    std::optional<FSEventsChangeSourceError::Kind> failure;
    if (!m_state->engineStarted) {
        failure = FSEventsChangeSourceError::Kind::streamCreationFailed;
    } else {
        {
            std::lock_guard guard(box->lock);
            box->stream = true;
        }
        if (!m_state->engine->addStream(box)) {
            {
                std::lock_guard guard(box->lock);
                // addStream has already taken back its watches, so the stop below must neither
                // remove them again nor count this stream.
                box->stream = false;
            }
            failure = FSEventsChangeSourceError::Kind::streamStartFailed;
        }
    }
    if (failure) {
        // The box leaves the map before finish, so a termination callback run by finish finds no
        // entry and leaves the stop to this function.
        std::shared_ptr<Box> removed;
        {
            std::lock_guard lock(m_state->lock);
            auto it = m_state->activeStreams.find(token);
            if (it != m_state->activeStreams.end()) {
                removed = std::move(it->second);
                m_state->activeStreams.erase(it);
            }
        }
        // The error goes in before stop drops the box's reference to the continuation.
        continuation->finish(std::make_exception_ptr(FSEventsChangeSourceError(*failure)));
        if (removed) removed->stop();
    }
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(sequence);
}

}  // namespace tovrin
