// The jobs history file: load with isolation, relaunch recovery, partial
// output removal and the atomic save.
#include "Tovrin/jobs/background_activity_center.h"

#include "Tovrin/core/failure_reporter.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace tovrin {
namespace {

constexpr const char* kPartialPrefix = ".tovrin-partial-";
// The audio chapter writer's folder beside the file it rewrites.
constexpr std::string_view kChapterFolderPrefix = ".tovrin-chapters-";
// Bounds the search for a free name in isolate, so a folder full of isolated files cannot keep the
// launch busy without end.
constexpr int kMaximumIsolationNames = 1000;

// Reads errno, so it must be called before any other call that could overwrite it.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Moves from to to unless to exists. Some filesystems refuse the no-replace
// flag with EINVAL; a hard link then gives the same guarantee.
std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only a refused flag or a kernel without the call leads to the link. A taken name comes back
    // as EEXIST, which isolate needs to see in order to try the next number.
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // link fails when the target exists, just as the no-replace rename does. The old name is
    // removed only once the new one is in place, so the content has a name throughout.
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    ::unlink(from.c_str());
    return {};
}

// Writes bytes to a new file that must not exist yet.
std::error_code writeNew(const std::filesystem::path& path, const std::string& bytes) {
    // O_EXCL makes a taken name fail instead of overwriting it, and 0600 keeps the copy readable
    // by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal before any byte was written is no failure. A short write is not one either:
            // done moves on and the loop writes the rest.
            if (errno == EINTR) continue;
            // Kept before close and unlink, which may set errno themselves. The half-written file
            // is removed so that it cannot pass for a full copy.
            const auto error = lastError();
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    const int synced = ::fsync(fd);
    ::close(fd);
    return synced == 0 ? std::error_code{} : lastError();
}

// The unreadable file goes to "<stem>.corrupt-T.json", or "<stem>.corrupt-T-2.json"
// and so on when that name is taken, so an earlier isolated file is never
// replaced. When no move works the bytes are copied to a free name, since the
// next save will replace the original.
void isolate(const std::filesystem::path& file, const std::string& bytes, SystemTime now) {
    // With stem "jobs" and a clock at 1700000000, the first name is "jobs.corrupt-1700000000.json"
    // and the second "jobs.corrupt-1700000000-2.json".
    const auto unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string base = file.stem().string() + ".corrupt-" + std::to_string(unixSeconds);
    auto nameFor = [&](int n) {
        return file.parent_path() / (n == 1 ? base + ".json" : base + "-" + std::to_string(n) + ".json");
    };
    // Shared by both loops: the copy starts at the number where moving gave up, since the lower
    // names are known to be taken.
    int n = 1;
    for (; n <= kMaximumIsolationNames; ++n) {
        const auto error = moveNoReplace(file, nameFor(n));
        if (!error) return;
        // Only a taken name is worth another number; any other error would most likely meet the
        // next name too.
        if (error != std::errc::file_exists) break;
    }
    // Nothing was read, so a copy would preserve nothing.
    if (bytes.empty()) return;
    for (; n <= kMaximumIsolationNames; ++n) {
        const auto error = writeNew(nameFor(n), bytes);
        if (!error || error != std::errc::file_exists) return;
    }
}

TovrinFailure historyFailure(TovrinErrorCode code, const char* title, const char* message,
                             TovrinDiagnosticContext context) {
    return TovrinFailure(code, TovrinOperationID::jobsHistory, {title, message, std::nullopt}, std::move(context));
}

enum class EntryType { none = 1, directory, other };

EntryType entryType(const std::filesystem::path& path) {
    struct stat st{};
    // lstat does not follow links, so a link to a folder counts as other and deleteEntry removes
    // the link, not the folder's contents. An entry that cannot be examined counts as none and is
    // left alone.
    if (::lstat(path.c_str(), &st) != 0) return EntryType::none;
    return S_ISDIR(st.st_mode) ? EntryType::directory : EntryType::other;
}

void deleteEntry(const std::filesystem::path& path) {
    switch (entryType(path)) {
    case EntryType::none: return;
    case EntryType::directory: {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        return;
    }
    case EntryType::other: ::unlink(path.c_str()); return;
    }
}

// Only the name the writer gives: the prefix and an upper-case UUID.
bool isChapterFolderName(std::string_view name) {
    if (!name.starts_with(kChapterFolderPrefix)) return false;
    const auto id = name.substr(kChapterFolderPrefix.size());
    const auto uuid = Uuid::parse(id);
    // Comparing with the written-back form turns away spellings that parse but that the writer
    // would not produce. The test is strict because a matching folder is deleted with all its
    // contents.
    return uuid && uuid->string() == id;
}

}  // namespace

// Gives the stored records, or an empty list when there is no path, no file or no readable
// content. Only the last case is reported and, unless a folder is there, set aside.
std::vector<BackgroundActivityRecord> BackgroundActivityCenter::loadHistory(
    const std::optional<std::filesystem::path>& historyFile, const Environment& environment) {
    if (!historyFile) return {};
    struct stat st{};
    // A missing file is the normal first launch and stays silent. Other lstat errors go on to the
    // read, so that they are reported.
    if (::lstat(historyFile->c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};

    std::string bytes;
    TovrinDiagnosticContext context;
    if (auto error = readFile(*historyFile, bytes)) {
        // Part of the file may have been read before the error, and isolate must not save that as
        // if it were the whole.
        bytes.clear();
        context = TovrinDiagnosticContext::fromError(error, TovrinDiagnosticStage::restore);
    } else {
        try {
            // Parsing and decoding share the try, so valid JSON of the wrong shape is isolated
            // just like broken JSON.
            return decodeBackgroundActivityRecords(json::parse(bytes));
        } catch (const std::exception& error) {
            context = TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::restore);
        }
    }
    // A FIFO or device there is set aside like unreadable bytes; a folder is
    // not ours to move (it may hold anything), so it stays and saves fail.
    struct stat target{};
    // stat follows links here, so a link that leads to a folder is left in place too.
    const bool folder = ::stat(historyFile->c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    if (!folder)
        isolate(*historyFile, bytes, environment.wallClock ? environment.wallClock() : std::chrono::system_clock::now());
    const auto failure = historyFailure(TovrinErrorCode::historyLoadFailed, "Jobs History Reset",
                                        "Unreadable Jobs history was isolated and a new history was started.",
                                        std::move(context));
    if (environment.report)
        environment.report(failure);
    else
        reportFailure(failure, TovrinErrorArea::jobs);
    return {};
}

// Brings a loaded record into line with a fresh process and returns true only if it was still
// active, that is, if its job was cut off.
bool BackgroundActivityCenter::recoverLoadedRecord(BackgroundActivityRecord& record, SystemTime launchDate) {
    // The stored offers belonged to handlers of the earlier process, so all are dropped; revealing
    // outputs needs no handler and is worked out again.
    record.capabilities = BackgroundActivityCapabilities{};
    record.capabilities.canRevealOutput = !record.outputs.empty();
    if (!record.isActive()) return false;
    // Must come before the reset below, which discards the only list of these files.
    removePartialOutputs(record.partialOutputPaths.value_or(std::vector<std::string>{}));
    record.partialOutputPaths.reset();
    record.phase.reset();
    record.progress.reset();
    record.state = BackgroundActivityState::interrupted;
    // The launch time stands in for the end, as the record does not say when the job really
    // stopped.
    record.endedAt = launchDate;
    record.message = "Tovrin closed before this job finished. Start the operation again if it is still needed.";
    record.recoverySuggestion = "Review the affected files, then start the operation again.";
    return true;
}

// The paths come from the history file, so the name decides what may be deleted: a chapter folder
// or a partial file. Any other path is skipped.
void BackgroundActivityCenter::removePartialOutputs(const std::vector<std::string>& paths) {
    for (const auto& text : paths) {
        const std::filesystem::path path(text);
        const std::string name = path.filename().string();
        if (isChapterFolderName(name)) {
            deleteEntry(path);
            continue;
        }
        if (!name.starts_with(kPartialPrefix)) continue;
        // A bare file name has an empty parent, which opendir would not accept.
        const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();

        // Starting with the name itself means it is tried even if the folder cannot be listed.
        // Names are gathered first and deleted afterwards, so the folder does not change while it
        // is being read.
        std::set<std::string> candidates{name};
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string entryName = entry->d_name;
                // Catches files that add to the name: for ".tovrin-partial-a" also
                // ".tovrin-partial-a.tmp".
                if (entryName.starts_with(name)) candidates.insert(entryName);
            }
            ::closedir(dir);
        }
        for (const auto& candidate : candidates) {
            deleteEntry(folder / candidate);
            // macOS keeps extra attributes in "._" companion files on some volumes. Their names do
            // not start with the partial's name, so the scan above misses them.
            deleteEntry(folder / ("._" + candidate));
        }
    }
}

// Hands records from the main thread to the writing thread. At most one snapshot waits, and a
// newer one replaces it.
struct BackgroundActivityCenter::HistoryWriter {
    using Snapshot = std::vector<std::shared_ptr<const BackgroundActivityRecord>>;
    std::mutex mutex;
    std::shared_ptr<const Snapshot> pending;  // guarded by mutex
    // Main thread only: the records last handed over, so unchanged ones
    // (every settled job, most of the time) are shared rather than copied.
    Snapshot last;
    // Declared last and so destroyed first, while the mutex and the snapshot that its tasks use
    // still exist.
    SerialExecutor executor{"jobs-history"};
};

// Runs on the caller's thread or on the history executor, so the report and didSave callbacks must
// cope with either.
void BackgroundActivityCenter::writeHistory(const std::filesystem::path& file,
                                            const std::vector<BackgroundActivityRecord>& records,
                                            const Environment& environment) {
    std::error_code error;
    try {
        const std::string bytes = json::encodeCompact(encodeBackgroundActivityRecords(records));
        error = writeFileAtomically(file, bytes, {.mode = 0600, .createParentsMode = 0700});
    } catch (const std::exception&) {
        // Turns an exception, such as one from encoding, into an error code, so both kinds of
        // failure are reported once below.
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error)
        reportWith(environment, historyFailure(TovrinErrorCode::historyWriteFailed, "Jobs History Not Saved",
                                               "Recent Jobs history could not be saved.",
                                               TovrinDiagnosticContext::fromError(error, TovrinDiagnosticStage::persist)));
    if (environment.didSave) environment.didSave(!error);
}

void BackgroundActivityCenter::saveHistory() {
    if (!m_historyFile) return;
    if (!m_environment.saveOffMainThread) {
        writeHistory(*m_historyFile, m_records, m_environment);
        return;
    }
    if (!m_writer) m_writer = std::make_shared<HistoryWriter>();
    HistoryWriter::Snapshot snapshot;
    snapshot.reserve(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const auto& previous = m_writer->last;
        // Compared by position. A record inserted at the front shifts the others, which are then
        // copied once and shared again at the next save.
        if (i < previous.size() && *previous[i] == m_records[i])
            snapshot.push_back(previous[i]);
        else
            snapshot.push_back(std::make_shared<const BackgroundActivityRecord>(m_records[i]));
    }
    m_writer->last = snapshot;
    auto records = std::make_shared<const HistoryWriter::Snapshot>(std::move(snapshot));
    {
        std::lock_guard lock(m_writer->mutex);
        // A waiting snapshot means a task is already posted to take it. If three saves arrive
        // during a write, the first posts a task and the other two only replace the snapshot, so
        // one more write covers all three.
        const bool queued = m_writer->pending != nullptr;
        m_writer->pending = std::move(records);
        if (queued) return;  // the write already queued takes these newer records
    }
    // The destructor drains the executor before the writer goes.
    m_writer->executor.post([writer = m_writer.get(), file = *m_historyFile, environment = m_environment] {
        std::shared_ptr<const HistoryWriter::Snapshot> newest;
        {
            std::lock_guard lock(writer->mutex);
            // Leaves null behind, so a save arriving from now on posts a task of its own.
            newest = std::exchange(writer->pending, nullptr);
        }
        if (!newest) return;
        std::vector<BackgroundActivityRecord> records;
        records.reserve(newest->size());
        // Copied outside the lock, so the main thread is not held up. The shared records are
        // const, so reading them here needs no lock.
        for (const auto& record : *newest) records.push_back(*record);
        writeHistory(file, records, environment);
    });
}

void BackgroundActivityCenter::flushHistory() {
    // Without a writer there is nothing to wait for: no save has gone to the background, and
    // direct saves finish before saveHistory returns.
    if (m_writer) m_writer->executor.drain();
}

BackgroundActivityCenter::~BackgroundActivityCenter() { flushHistory(); }

}  // namespace tovrin
