/*
 * Lists the places a model may be installed, decides whether a folder and the files in it may be
 * used, and hashes bytes. The checks return nullopt for success and a phrase for a refusal.
 * Opening or reading a file does not check its folder, so a caller needs trustedModelFolderRefusal
 * as well. Reading goes through the open check and then uses that same descriptor, never the path
 * a second time.
 */
#include "Tovrin/torchscript/model_folder.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <QSettings>
#include <QString>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tovrin {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Compares with the effective user: for a process running as 1000, files of 1000 and of 0 pass and
// files of 1001 do not.
bool foreignOwner(uid_t owner) { return owner != ::geteuid() && owner != 0; }

}  // namespace

// Only names places; whether they exist or may be used is not checked here. A preference holding
// an empty string counts as not set.
ModelFolderCandidates modelFolderCandidates(std::string_view preferenceKey, std::string_view kind) {
    ModelFolderCandidates candidates;
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QString chosen = settings.value(QString::fromUtf8(preferenceKey.data(), qsizetype(preferenceKey.size()))).toString();
    if (!chosen.isEmpty()) candidates.preferred = std::filesystem::path(chosen.toStdString());
    std::error_code error;
    // When the data folder cannot be determined, its entry is left out and the folder under the
    // install prefix is the only installed one.
    const std::filesystem::path data = userDataDirectory(false, error);
    if (!error) candidates.installed.push_back(data / kSupportFolderName / "models" / std::string(kind));
    candidates.installed.push_back(installPrefixOfExecutable(currentExecutablePath()) / "share" / "tovrin" / "models" /
                                   std::string(kind));
    return candidates;
}

TrustedModelFile::~TrustedModelFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string> trustedModelFolderRefusal(const std::filesystem::path& folder) {
    struct stat st {};
    // Every failure of stat reads as missing, including a parent folder that may not be searched.
    if (::stat(folder.c_str(), &st) != 0) return "the model folder " + folder.string() + " is missing";
    if (!S_ISDIR(st.st_mode)) return "the model folder " + folder.string() + " is not a folder";
    // Mode 0755 passes; 0775 has the group write bit and is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return std::string("the model folder is writable by group or others");
    if (foreignOwner(st.st_uid)) return std::string("the model folder belongs to another user");
    return std::nullopt;
}

std::optional<std::string> openTrustedModelFile(const std::filesystem::path& folder, std::string_view name,
                                                std::size_t limit, TrustedModelFile& file) {
    const std::string label(name);
    const std::filesystem::path path = folder / label;
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, which is told apart
    // below. O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which
    // the regular-file check then refuses.
    file.m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.m_fd < 0) {
        if (errno == ENOENT) return label + " is missing";
        if (errno == ELOOP) return label + " is a symbolic link";
        return label + " is not readable";
    }
    struct stat st {};
    // From here on a refusal leaves the descriptor open in file until that object is destroyed, so
    // the returned phrase, not fd(), tells whether the file may be used.
    if (::fstat(file.m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return label + " is not a regular file";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return label + " is writable by group or others";
    if (foreignOwner(st.st_uid)) return label + " belongs to another user";
    if (static_cast<std::uint64_t>(st.st_size) > limit) return label + " is too large";
    return std::nullopt;
}

std::optional<std::string> readTrustedModelFile(const std::filesystem::path& folder, std::string_view name,
                                                std::size_t limit, std::string& bytes) {
    TrustedModelFile file;
    if (auto refusal = openTrustedModelFile(folder, name, limit, file)) return refusal;
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
        const ssize_t n = ::read(file.fd(), chunk.data(), chunk.size());
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(name) + " is not readable";
        if (n == 0) return std::nullopt;
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
        // Checked again because the file can grow after its size was taken. The sum includes what
        // bytes held before the call, so pass an empty string to allow the full limit. After a
        // refusal bytes may hold part of the file.
        if (bytes.size() > limit) return std::string(name) + " is too large";
    }
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text, which isSha256Hex rejects.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of each byte comes first: 0xAF becomes "af".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Upper case is accepted here while sha256Hex writes lower case, so a text that passes may still
// need its case folded before the two are compared.
bool isSha256Hex(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace tovrin
