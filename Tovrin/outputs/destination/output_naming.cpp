/*
 * Finds free output names by probing the disk and moves a finished partial file to its name.
 * Nothing is reserved: a name found free can be taken before the move, so movePartialOutput
 * handles a lost race by searching again through availableOutputURL. Both the search and the move
 * also look at the sidecar path, so media and transcript stay paired.
 */
#include "Tovrin/outputs/destination/output_naming.h"

#include "Tovrin/transcripts/transcript_sidecar.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace tovrin {

namespace {

// Anything at path, a dangling link included; an error other than "not
// there" counts as something, so the name is never taken on a guess.
bool occupied(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return true;
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist there and the name
    // counts as free. errno is read straight after lstat, before another call can change it.
    return errno != ENOENT && errno != ENOTDIR;
}

std::string nameWith(const std::string& stem, const std::string& extension) {
    return extension.empty() ? stem : stem + "." + extension;
}

std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // Drops the leading dot because nameWith adds its own: "Talk.mov" gives "mov", and "a.tar.gz"
    // gives only "gz".
    return extension.empty() ? std::string() : extension.substr(1);
}

}  // namespace

OutputNamingError::OutputNamingError(Case kind)
    : std::runtime_error("No available output filename was found."), m_kind(kind) {}

bool isOutputNameFree(const std::filesystem::path& path) {
    return !occupied(path) && !occupied(TranscriptSidecar::url(path));
}

std::filesystem::path availableOutputURL(const std::filesystem::path& folder, const std::string& baseName,
                                         const std::string& extension) {
    // Suffix 0 is the bare name, so up to 1000 names are probed: "Talk", "Talk 1", up to "Talk
    // 999".
    for (int suffix = 0; suffix <= kMaximumOutputNameSuffix; ++suffix) {
        const std::string stem = suffix == 0 ? baseName : baseName + " " + std::to_string(suffix);
        auto candidate = folder / nameWith(stem, extension);
        if (isOutputNameFree(candidate)) return candidate;
    }
    throw OutputNamingError(OutputNamingError::Case::noAvailableFilename);
}

std::filesystem::path partialOutputURL(const std::filesystem::path& planned) {
    return planned.parent_path() / nameWith(kPartialOutputPrefix + Uuid::random().string(), extensionOf(planned));
}

std::filesystem::path movePartialOutput(const std::filesystem::path& partial, const std::filesystem::path& planned,
                                        const std::string& baseName, const std::shared_ptr<FileOperations>& files) {
    constexpr int kMoves = 3;
    std::filesystem::path target = planned;
    for (int move = 1; move <= kMoves; ++move) {
        // An orphan sidecar at the name would be overwritten by the export's
        // sidecar, and removed with it on a later failure.
        std::error_code error = occupied(TranscriptSidecar::url(target))
                                    ? std::make_error_code(std::errc::file_exists)
                                    : files->rename(partial, target, true);
        if (!error) return target;
        if (error != std::errc::file_exists) throw std::system_error(error, "Could not move the partial export");
        // Stops before a search whose result no move would use.
        if (move == kMoves) break;
        // The search restarts at the bare name, not after the taken one: if "Talk 1.mov" was lost,
        // "Talk.mov" is probed first and wins if free by now.
        target = availableOutputURL(planned.parent_path(), baseName, extensionOf(planned));
    }
    throw OutputNamingError(OutputNamingError::Case::noAvailableFilename);
}

}  // namespace tovrin
