#pragma once
// The file actions of a confined launch (automation and demo runs): nothing
// outside the prepared root (and an optional stand-in removable volume) is
// moved, copied or trashed, and trashed items go to a folder inside the root,
// never to the user's Trash. Moves and copies are the production ones, with
// a journal inside the root.
//
//   ConfinedFileActionService files{root, root / "Trash", std::nullopt, support / "file-mutation-journal", 0.0};
//   files.moveToTrash((root / "clip.mov").string());   // root/Trash/clip.mov, then "clip 2.mov"
//
// Paths are confined after standardising them and resolving their links, so
// a link inside the root that points outside it is refused.

#include "Tovrin/fileops/file_actioning.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class ConfinedFileActionError : public std::runtime_error {
public:
    enum class Kind { outsideRoot = 1 };
    explicit ConfinedFileActionError(Kind kind = Kind::outsideRoot);
    Kind kind() const { return m_kind; }
    friend bool operator==(const ConfinedFileActionError& a, const ConfinedFileActionError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

class ConfinedFileActionService final : public FileActioning {
public:
    std::filesystem::path rootURL;
    std::filesystem::path trashURL;
    std::optional<std::filesystem::path> externalVolumeURL;
    std::optional<std::filesystem::path> journalDirectoryURL;
    double progressDelay = 0;  // seconds after each copy report; 0 or less: none

    ConfinedFileActionService(std::filesystem::path root, std::filesystem::path trash,
                              std::optional<std::filesystem::path> externalVolume,
                              std::optional<std::filesystem::path> journalDirectory, double delay);

    // The item's path in trashURL: its own name, else "name 2.ext" … "name 10000.ext", else a fresh UUID.
    QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const override;
    QFuture<std::vector<std::string>> moveItems(std::vector<std::string> items, std::string destinationFolder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancellation) const override;
    QFuture<std::vector<std::string>> copyItems(std::vector<std::string> items, std::string destinationFolder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancellation) const override;

    // Whether the path (absolute or file:// URL), standardised and with its
    // links resolved, is an allowed root or lies below one.
    bool isAllowed(const std::string& pathOrUrl) const;
    // Whether every item and the destination folder lie inside the allowed roots.
    bool isTransferAllowed(const std::vector<std::string>& items, const std::string& destinationFolder) const;

    // The seconds in TOVRIN_UI_TEST_COPY_PROGRESS_DELAY's text; 0 when absent, not a number or not finite.
    static double progressDelayFromText(const char* text);
};

}  // namespace tovrin
