#include "Tovrin/fileops/file_mutation_journal_folder.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

}  // namespace

fs::path applicationFileMutationJournal(const fs::path& supportFolder) {
    return supportFolder / kFileMutationJournalFolderName;
}

std::optional<std::uint64_t> processStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The command name may hold blanks and parentheses; fields resume after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) return parseUnsigned(field);
    }
    return std::nullopt;
}

fs::path processFileMutationJournal(std::error_code& error) {
    error.clear();
    const long pid = long(::getpid());
    fs::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    try {
        const auto ops = FileMutationOperations::system();
        if (runtime && runtime[0] == '/') {
            const fs::path root = fs::path(runtime) / "tovrin";
            ops.createDirectory(root);
            ops.createDirectory(root / kProcessFileMutationJournalFolderName);
            folder = root / kProcessFileMutationJournalFolderName / std::to_string(pid);
            ops.createDirectory(folder);
        } else {
            std::string pattern = (fs::temp_directory_path() / "TovrinFileMutationJournal-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
            folder = fs::path(pattern) / std::to_string(pid);
            ops.createDirectory(folder);
        }
        if (const auto start = processStartTime(pid)) {
            AtomicWriteOptions options;
            options.mode = 0600;
            if (auto written = writeFileAtomically(folder / kStartTimeNote, std::to_string(*start) + "\n", options))
                throw std::system_error(written, "cannot write the journal's owner note");
        }
    } catch (const std::system_error& failure) {
        error = failure.code();
        return {};
    } catch (const std::exception&) {
        error = std::make_error_code(std::errc::io_error);
        return {};
    }
    return folder;
}

DurableFileMutationExecutor::RecoveryResult settleAbandonedProcessJournals(
    const fs::path& runtimeFolder, const DurableFileMutationExecutor::Operations& operations) {
    DurableFileMutationExecutor::RecoveryResult total;
    const fs::path root = runtimeFolder / kProcessFileMutationJournalFolderName;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto pid = parseUnsigned(it->path().filename().string());
        if (!pid || *pid == std::uint64_t(::getpid())) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const auto running = processStartTime(long(*pid));
        const auto noted = noteOf(it->path());
        // A live process with this pid keeps its folder unless its start time
        // proves it is another process than the one that wrote the journal.
        if (running && (!noted || *noted == *running)) continue;

        DurableFileMutationExecutor executor;
        executor.journalDirectory = it->path();
        executor.operations = operations;
        auto result = executor.recoverInterruptedMutations();
        total.settled += result.settled;
        for (auto& issue : result.issues) total.issues.push_back(std::move(issue));
        if (result.issues.empty()) {
            std::error_code ignored;
            fs::remove(it->path() / kStartTimeNote, ignored);
            fs::remove(it->path(), ignored);  // only when nothing else is left
        }
    }
    return total;
}

}  // namespace tovrin
