/*
 * Takes, holds and gives up an exclusive lock on a file, so that one holder at a time owns the
 * background work. An attempt opens the file, locks it, and only then rewrites the owner record,
 * so a loser never touches the winner's record. The waiting form repeats such attempts while the
 * lock is taken, until a deadline. On success the open descriptor moves into the lease object, and
 * release or destruction closes it.
 */
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovrin {

namespace {

IntelligenceOwnershipLeaseError failure(IntelligenceOwnershipLeaseError::Kind kind, int errnoValue) { return {kind, errnoValue}; }

// Closes the descriptor without disturbing the errno the caller already saved.
void closeQuietly(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

std::chrono::steady_clock::duration secondsToDuration(double seconds) {
    // NaN, infinity, zero and negative values all become zero: as a wait that means a single
    // attempt, as a poll interval no pause.
    if (!std::isfinite(seconds) || seconds <= 0) return std::chrono::steady_clock::duration::zero();
    // The cap keeps the conversion from overflowing: 1e9 seconds is 1e18 nanoseconds, below the
    // 64-bit limit of about 9.2e18, with room left to add the current clock reading.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(std::min(seconds, 1e9)));
}

}  // namespace

const char* intelligenceProcessOwnerName(IntelligenceProcessOwner owner) {
    switch (owner) {
    case IntelligenceProcessOwner::gui: return "gui";
    case IntelligenceProcessOwner::agent: return "agent";
    case IntelligenceProcessOwner::test: return "test";
    }
    return "unknown";
}

std::optional<IntelligenceProcessOwner> intelligenceProcessOwnerFromName(std::string_view name) {
    // Goes through the naming function, so both directions share one spelling. The match is exact,
    // including case.
    for (auto owner : {IntelligenceProcessOwner::gui, IntelligenceProcessOwner::agent, IntelligenceProcessOwner::test})
        if (name == intelligenceProcessOwnerName(owner)) return owner;
    return std::nullopt;
}

std::string IntelligenceOwnershipRecord::encoded() const {
    Json object{{"owner", intelligenceProcessOwnerName(owner)}, {"processID", processID}, {"acquiredAt", json::encodeDate2001(acquiredAt)}};
    // -1 asks for compact output without line breaks, and the replace handler substitutes invalid
    // UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* IntelligenceOwnershipLeaseError::kindName() const {
    switch (kind) {
    case Kind::cannotOpen: return "cannotOpen";
    case Kind::cannotRecordOwner: return "cannotRecordOwner";
    case Kind::alreadyOwned: return "alreadyOwned";
    }
    return "unknown";
}

IntelligenceOwnershipLease::Attempt IntelligenceOwnershipLease::take(const std::filesystem::path& directory, IntelligenceProcessOwner owner,
                                                                     std::int32_t processID, SystemTime acquiredAt) {
    using Kind = IntelligenceOwnershipLeaseError::Kind;
    const std::filesystem::path path = directory / filename;
    // O_TRUNC is left out on purpose of the lock: at this point another process may hold the file,
    // and truncating would wipe its record.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return failure(Kind::cannotOpen, errno);

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        closeQuietly(fd);
        // Contention gets its own kind because it is the one failure that acquire retries.
        if (error == EWOULDBLOCK || error == EAGAIN) return failure(Kind::alreadyOwned, 0);
        return failure(Kind::cannotOpen, error);
    }
    // The mode given to open applies only to a newly created file and is narrowed by the umask;
    // this sets exactly 0600 on an existing file too.
    if (::fchmod(fd, 0600) != 0) {
        int error = errno;
        closeQuietly(fd);
        return failure(Kind::cannotRecordOwner, error);
    }

    IntelligenceOwnershipRecord record{owner, processID, acquiredAt};
    const std::string bytes = record.encoded();
    // Emptying the file first keeps the tail of a longer earlier record from surviving behind a
    // shorter new one.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        int error = errno;
        closeQuietly(fd);
        return failure(Kind::cannotRecordOwner, error);
    }
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) {
        // A short write leaves errno untouched; report it as an I/O error.
        int error = written < 0 ? errno : EIO;
        closeQuietly(fd);
        return failure(Kind::cannotRecordOwner, error);
    }
    // The record is flushed before the lease is handed out, so a write error that surfaces late
    // still fails the attempt.
    if (::fsync(fd) != 0) {
        int error = errno;
        closeQuietly(fd);
        return failure(Kind::cannotRecordOwner, error);
    }
    // The constructor is private, so make_unique cannot reach it. From here the lease owns the
    // descriptor and closes it.
    return std::unique_ptr<IntelligenceOwnershipLease>(new IntelligenceOwnershipLease(fd, record));
}

IntelligenceOwnershipLease::WaitClock IntelligenceOwnershipLease::WaitClock::system() {
    // Monotonic, so a wall-clock step neither lengthens nor cuts the wait.
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); }};
}

IntelligenceOwnershipLease::Attempt IntelligenceOwnershipLease::acquire(const std::filesystem::path& directory, IntelligenceProcessOwner owner,
                                                                        double waitingUpToSeconds, double pollIntervalSeconds) {
    return acquire(directory, owner, waitingUpToSeconds, pollIntervalSeconds, WaitClock::system());
}

IntelligenceOwnershipLease::Attempt IntelligenceOwnershipLease::acquire(const std::filesystem::path& directory, IntelligenceProcessOwner owner,
                                                                        double waitingUpToSeconds, double pollIntervalSeconds,
                                                                        const WaitClock& clock) {
    // Fixed once before the first attempt, so time spent inside attempts counts towards the wait.
    const auto deadline = clock.now() + secondsToDuration(waitingUpToSeconds);
    const auto pollInterval = secondsToDuration(pollIntervalSeconds);
    for (;;) {
        // The time is taken anew on each pass, so the record shows when the lock was obtained, not
        // when the waiting began.
        Attempt attempt = take(directory, owner, static_cast<std::int32_t>(::getpid()), std::chrono::system_clock::now());
        const auto* error = std::get_if<IntelligenceOwnershipLeaseError>(&attempt);
        if (!error || error->kind != IntelligenceOwnershipLeaseError::Kind::alreadyOwned) return attempt;
        // Tested after the attempt, and the pause is not shortened to fit. With a wait of 1.0 and
        // a poll of 0.4, attempts fall at about 0, 0.4, 0.8 and 1.2 seconds, and the last one
        // returns alreadyOwned if the lock is still taken.
        if (clock.now() >= deadline) return attempt;
        clock.sleepFor(pollInterval);
    }
}

IntelligenceOwnershipLease::~IntelligenceOwnershipLease() { release(); }

void IntelligenceOwnershipLease::release() {
    std::lock_guard guard(m_lock);
    if (!m_descriptor) return;
    int fd = *m_descriptor;
    // Cleared under the mutex, so a second or concurrent call returns early and cannot close a
    // descriptor number the system has since given to something else.
    m_descriptor.reset();
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool IntelligenceOwnershipLease::isHeld() const {
    // The answer is a snapshot: another thread may release the lease as soon as the mutex is
    // dropped.
    std::lock_guard guard(m_lock);
    return m_descriptor.has_value();
}

}  // namespace tovrin
