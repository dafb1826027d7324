#pragma once
// The file-system service the diagnostic journal and the support folder go
// through. One production implementation on POSIX calls; tests derive from it
// to make a chosen step fail.
//
//   auto files = FileOperations::system();
//   if (auto ec = files->createDirectories(dir, 0700)) ...

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovrin {

class FileOperations {
public:
    virtual ~FileOperations() = default;

    // The shared stateless production implementation.
    static std::shared_ptr<FileOperations> system();

    // True when anything (a dangling symlink included) is at path. An error
    // other than "not found" is returned, with exists left true.
    virtual std::error_code exists(const std::filesystem::path& path, bool& exists) const;
    // Creates path and any missing parents with mode; succeeds when it is already a folder.
    virtual std::error_code createDirectories(const std::filesystem::path& path, unsigned mode) const;
    virtual std::error_code setPermissions(const std::filesystem::path& path, unsigned mode) const;
    // Replaces path in one step with a complete new file of the given mode.
    virtual std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) const;
    virtual std::error_code readFile(const std::filesystem::path& path, std::string& bytes) const;
    // Moves from to to; with noReplace it fails with EEXIST instead of replacing anything at to.
    // Where the file system has no RENAME_NOREPLACE (NFS, SMB, many FUSE
    // mounts) a file moves by link(2) and unlink(2), which refuse a taken
    // name too; only where hard links are refused as well (vfat, exFAT, and
    // folders anywhere) is a free name checked and then renamed onto, which
    // leaves a short window.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace) const;
    // Removes a file (or an empty folder).
    virtual std::error_code remove(const std::filesystem::path& path) const;
    // Names of every entry of a folder, hidden ones included, without "." and "..".
    virtual std::error_code listDirectory(const std::filesystem::path& path, std::vector<std::string>& names) const;

protected:
    // The system calls the no-replace move is made of, each answering 0 or
    // the errno, so a test can stand for a file system without the flag.
    virtual int renameNoReplaceCall(const std::filesystem::path& from, const std::filesystem::path& to) const;
    virtual int linkCall(const std::filesystem::path& from, const std::filesystem::path& to) const;
};

// The production operations on a file system that answers EINVAL to
// RENAME_NOREPLACE: every no-replace move takes the fallback.
std::shared_ptr<FileOperations> fileOperationsWithoutRenameFlag();

}  // namespace tovrin
