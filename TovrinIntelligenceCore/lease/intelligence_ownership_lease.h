#pragma once
// Which process runs background work: an exclusive, non-blocking flock on
// "intelligence-owner.lock" in the support folder. The open descriptor is the
// lease, so the kernel frees it when the holder exits or is killed. While
// held, the file holds one compact JSON record of the holder, for people
// looking at the folder; nothing reads it back.
//
//   auto lease = IntelligenceOwnershipLease::acquire(supportDir, IntelligenceProcessOwner::gui, 15.0, 0.1);
//   if (auto* held = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&lease)) ... (*held)->release();
//
// Exclusion is between open descriptors: a second attempt in the same process
// fails with alreadyOwned too. On NFS the kernel emulates flock with fcntl
// record locks, which do not exclude within one process: there only separate
// processes are kept apart. The descriptor is closed on exec.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

namespace tovrin {

enum class IntelligenceProcessOwner { gui = 1, agent, test };
const char* intelligenceProcessOwnerName(IntelligenceProcessOwner owner);
std::optional<IntelligenceProcessOwner> intelligenceProcessOwnerFromName(std::string_view name);

struct IntelligenceOwnershipRecord {
    IntelligenceProcessOwner owner = IntelligenceProcessOwner::test;
    std::int32_t processID = 0;
    SystemTime acquiredAt;

    // {"acquiredAt":<seconds since 2001>,"owner":"gui","processID":4321}
    std::string encoded() const;
};

struct IntelligenceOwnershipLeaseError {
    enum class Kind { cannotOpen = 1, cannotRecordOwner, alreadyOwned };
    Kind kind = Kind::cannotOpen;
    int errnoValue = 0;  // 0 for alreadyOwned

    const char* kindName() const;
    friend bool operator==(const IntelligenceOwnershipLeaseError&, const IntelligenceOwnershipLeaseError&) = default;
};

class IntelligenceOwnershipLease {
public:
    using Attempt = std::variant<std::unique_ptr<IntelligenceOwnershipLease>, IntelligenceOwnershipLeaseError>;

    static constexpr const char* filename = "intelligence-owner.lock";

    // One attempt, never waits. The folder is not created. Every failure after
    // the file is open closes it again, so a failed attempt never keeps the lock;
    // a failed record write can leave the file truncated.
    static Attempt take(const std::filesystem::path& directory, IntelligenceProcessOwner owner, std::int32_t processID,
                        SystemTime acquiredAt);

    // Attempts with this process's id and the current time until one succeeds,
    // an error other than alreadyOwned occurs, or waitingUpToSeconds have passed
    // on the monotonic clock, sleeping pollIntervalSeconds in between. The first
    // attempt always happens. Blocks the calling thread.
    static Attempt acquire(const std::filesystem::path& directory, IntelligenceProcessOwner owner, double waitingUpToSeconds,
                           double pollIntervalSeconds);

    // The wait's clock and its pause between attempts; system() is the
    // monotonic clock and a real sleep. Tests pass their own to run a wait
    // without sleeping.
    struct WaitClock {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::steady_clock::duration)> sleepFor;
        static WaitClock system();
    };
    static Attempt acquire(const std::filesystem::path& directory, IntelligenceProcessOwner owner, double waitingUpToSeconds,
                           double pollIntervalSeconds, const WaitClock& clock);

    ~IntelligenceOwnershipLease();
    IntelligenceOwnershipLease(const IntelligenceOwnershipLease&) = delete;
    IntelligenceOwnershipLease& operator=(const IntelligenceOwnershipLease&) = delete;

    // Unlocks and closes once; later calls do nothing. Any thread. The file keeps the last record.
    void release();
    bool isHeld() const;
    const IntelligenceOwnershipRecord& record() const { return m_record; }

private:
    IntelligenceOwnershipLease(int descriptor, IntelligenceOwnershipRecord record) : m_descriptor(descriptor), m_record(record) {}

    mutable std::mutex m_lock;
    std::optional<int> m_descriptor;  // guarded by m_lock
    const IntelligenceOwnershipRecord m_record;
};

}  // namespace tovrin
