#include "Tovrin/fileops/file_mutation_journal_folder.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartTimeNote = ".process-start-time";

std::optional<std::uint64_t> parseUnsigned(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        return std::nullopt;
    return std::stoull(text);
}

std::optional<std::uint64_t> noteOf(const fs::path& folder) {
    std::string text;
    if (readFile(folder / kStartTimeNote, text)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return parseUnsigned(text);
}

// A real folder (not a link) of this user.
bool isOwnFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool isEmptyFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_empty(path, error) && !error;
}

// Held while a journal is settled, so that two processes starting together
// never replay the same records.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Settles every "<pid>" journal in root whose process is gone; a journal
// left without records is removed. Returns whether every one was removed.
bool settleProcessJournalsIn(const fs::path& root, const DurableFileMutationExecutor::Operations& operations,
                             DurableFileMutationExecutor::RecoveryResult& total) {
    bool allRemoved = true;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto pid = parseUnsigned(it->path().filename().string());
        if (!pid || *pid == std::uint64_t(::getpid()) || !isOwnFolder(it->path())) {
            allRemoved = false;
            continue;
        }
        // A live process with this pid keeps its folder unless its start time
        // proves it is another process than the one that wrote the journal.
        if (isProcessAlive(long(*pid), noteOf(it->path()))) {
            allRemoved = false;
            continue;
        }
        FolderLock lock(it->path());
        if (!lock.held()) {
            allRemoved = false;
            continue;
        }
        DurableFileMutationExecutor executor;
        executor.journalDirectory = it->path();
        executor.operations = operations;
        auto result = executor.recoverInterruptedMutations();
        total.settled += result.settled;
        for (auto& issue : result.issues) total.issues.push_back(std::move(issue));
        std::error_code ignored;
        // A record recovery could not settle stays, with the note that names its process.
        if (result.issues.empty()) fs::remove(it->path() / kStartTimeNote, ignored);
        if (!fs::remove(it->path(), ignored)) allRemoved = false;  // only when nothing else is left
    }
    return allRemoved && !error;
}

// The process's journal folders, by the runtime folder they are under ("" for
// the temporary directory), and whether the leftovers there were swept.
struct ProcessJournals {
    std::mutex lock;
    std::map<std::string, fs::path> folders;  // guarded by lock
};

ProcessJournals& processJournals() {
    static ProcessJournals* journals = new ProcessJournals;  // outlives every static destructor
    return *journals;
}

// At exit: a folder with nothing but its note goes; one with records stays for
// the recovery of the next process.
void removeProcessJournalsAtExit() {
    auto& journals = processJournals();
    std::lock_guard guard(journals.lock);
    for (const auto& [base, folder] : journals.folders) {
        std::error_code ignored;
        std::error_code listing;
        bool onlyNote = true;
        for (fs::directory_iterator it(folder, listing), end; !listing && it != end; it.increment(listing))
            if (it->path().filename() != kStartTimeNote) onlyNote = false;
        if (listing || !onlyNote) continue;
        fs::remove(folder / kStartTimeNote, ignored);
        fs::remove(folder, ignored);
        if (base.empty()) fs::remove(folder.parent_path(), ignored);  // the mkdtemp folder, when empty
    }
    journals.folders.clear();
}

void writeStartTimeNote(const fs::path& folder, long pid) {
    const auto start = processStartTime(pid);
    if (!start) return;
    AtomicWriteOptions options;
    options.mode = 0600;
    if (auto written = writeFileAtomically(folder / kStartTimeNote, std::to_string(*start) + "\n", options))
        throw std::system_error(written, "cannot write the journal's owner note");
}

}  // namespace

fs::path applicationFileMutationJournal(const fs::path& supportFolder) {
    return supportFolder / kFileMutationJournalFolderName;
}

fs::path processFileMutationJournal(std::error_code& error) {
    error.clear();
    const long pid = long(::getpid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = runtime && runtime[0] == '/' ? std::string(runtime) : std::string();
    auto& journals = processJournals();
    std::lock_guard guard(journals.lock);
    if (auto known = journals.folders.find(base); known != journals.folders.end() && isOwnFolder(known->second))
        return known->second;
    fs::path folder;
    try {
        const auto ops = FileMutationOperations::system();
        if (!base.empty()) {
            const fs::path root = fs::path(base) / "tovrin";
            ops.createDirectory(root);
            ops.createDirectory(root / kProcessFileMutationJournalFolderName);
            settleAbandonedProcessJournals(root);
            folder = root / kProcessFileMutationJournalFolderName / std::to_string(pid);
            ops.createDirectory(folder);
        } else {
            const fs::path temp = fs::temp_directory_path();
            settleAbandonedTemporaryProcessJournals(temp);
            std::string pattern = (temp / (std::string(kProcessFileMutationJournalFolderName) + "-XXXXXX")).string();
            if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
            folder = fs::path(pattern) / std::to_string(pid);
            ops.createDirectory(folder);
        }
        writeStartTimeNote(folder, pid);
    } catch (const std::system_error& failure) {
        error = failure.code();
        return {};
    } catch (const std::exception&) {
        error = std::make_error_code(std::errc::io_error);
        return {};
    }
    static const bool registered = std::atexit(removeProcessJournalsAtExit) == 0;
    (void)registered;
    journals.folders[base] = folder;
    return folder;
}

DurableFileMutationExecutor::RecoveryResult settleAbandonedProcessJournals(
    const fs::path& runtimeFolder, const DurableFileMutationExecutor::Operations& operations) {
    DurableFileMutationExecutor::RecoveryResult total;
    settleProcessJournalsIn(runtimeFolder / kProcessFileMutationJournalFolderName, operations, total);
    return total;
}

DurableFileMutationExecutor::RecoveryResult settleAbandonedTemporaryProcessJournals(
    const fs::path& temporaryFolder, const DurableFileMutationExecutor::Operations& operations) {
    DurableFileMutationExecutor::RecoveryResult total;
    const std::string prefix = std::string(kProcessFileMutationJournalFolderName) + "-";
    std::error_code error;
    for (fs::directory_iterator it(temporaryFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !isOwnFolder(it->path())) continue;
        // An empty one may be a folder another process has just made for its journal.
        if (isEmptyFolder(it->path())) continue;
        if (settleProcessJournalsIn(it->path(), operations, total)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    return total;
}

}  // namespace tovrin
