#pragma once
// Where user-installed models live, and the checks every model folder passes
// before a byte of it is used. A TorchScript file is a program, and a folder that someone else can
// write to could hand us theirs, so a file is used only when it is a regular
// file (no symbolic link), neither it nor its folder is writable by group or
// others, and both belong to us or to root. The open file itself is checked,
// so a file swapped after the check is not the one read.
//
//   ModelFolderCandidates places = modelFolderCandidates("semanticSearch.modelFolder", "text-embedding");
//   TrustedModelFile file;
//   if (auto refusal = openTrustedModelFile(folder, "model.pt", limit, file)) ...;  // "model.pt is a symbolic link"
//   std::string bytes;
//   if (auto refusal = readTrustedModelFile(folder, "vocab.txt", limit, bytes)) ...;
//
// Refusals are phrases without a final full stop, so each caller frames them
// in its own message. Any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct ModelFolderCandidates {
    std::optional<std::filesystem::path> preferred;  // the preference's folder, when set
    // $XDG_DATA_HOME/Tovrin/models/<kind> (when a data folder is known), then
    // <prefix>/share/tovrin/models/<kind> beside the running executable.
    std::vector<std::filesystem::path> installed;
};

// The places of one kind of model. Reads the application's preferences.
ModelFolderCandidates modelFolderCandidates(std::string_view preferenceKey, std::string_view kind);

// Large enough for any model we expect; a bound so a wrong file cannot exhaust memory.
inline constexpr std::size_t kModelFileLimitBytes = std::size_t(8) << 30;

// An open descriptor, closed with the object.
class TrustedModelFile {
public:
    TrustedModelFile() = default;
    ~TrustedModelFile();
    TrustedModelFile(const TrustedModelFile&) = delete;
    TrustedModelFile& operator=(const TrustedModelFile&) = delete;
    int fd() const { return m_fd; }

private:
    friend std::optional<std::string> openTrustedModelFile(const std::filesystem::path&, std::string_view, std::size_t,
                                                           TrustedModelFile&);
    int m_fd = -1;
};

// nullopt when folder is a folder (links followed) that only we or root can
// write; otherwise "the model folder ... is missing", "... is not a folder",
// "the model folder is writable by group or others" or "the model folder
// belongs to another user".
std::optional<std::string> trustedModelFolderRefusal(const std::filesystem::path& folder);

// Opens folder/name when it is a trusted regular file of at most limit bytes;
// otherwise why not: "<name> is missing", "is a symbolic link", "is not
// readable", "is not a regular file", "is writable by group or others",
// "belongs to another user" or "is too large".
std::optional<std::string> openTrustedModelFile(const std::filesystem::path& folder, std::string_view name,
                                                std::size_t limit, TrustedModelFile& file);

// The whole trusted file into bytes (appended), or why not.
std::optional<std::string> readTrustedModelFile(const std::filesystem::path& folder, std::string_view name,
                                                std::size_t limit, std::string& bytes);

// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Whether text is 64 hexadecimal digits of either case.
bool isSha256Hex(std::string_view text);

}  // namespace tovrin
