// Why a folder could not be listed: the errno table with nested errors, the
// texts the user reads, and what lies at a location (packages included).
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/files/location_kind.h"

#include "tests/support/listing_errors.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

std::exception_ptr systemError(int code, const std::error_category& category = std::generic_category()) {
    return test::listingError(code, category);
}
std::exception_ptr nested(int code) { return test::nestedListingError(code); }

TEST(FolderLoadFailure, TheErrnoOfTheErrorOrOfTheErrorsNestedInItGivesTheKind) {
    using Kind = FolderLoadFailureKind;
    const struct {
        const char* what;
        std::exception_ptr error;
        Kind kind;
    } cases[] = {
        {"EACCES", systemError(EACCES), Kind::permissionDenied},
        {"EPERM", systemError(EPERM), Kind::permissionDenied},
        {"ENOENT", systemError(ENOENT), Kind::unavailable},
        {"ENXIO", systemError(ENXIO), Kind::unavailable},
        {"ENODEV", systemError(ENODEV), Kind::unavailable},
        {"ENOMEDIUM", systemError(ENOMEDIUM), Kind::unavailable},
        {"ENOTCONN", systemError(ENOTCONN), Kind::unavailable},
        {"ESTALE", systemError(ESTALE), Kind::unavailable},
        {"system category", systemError(EACCES, std::system_category()), Kind::permissionDenied},
        {"ENOTDIR", systemError(ENOTDIR), Kind::other},
        {"EIO", systemError(EIO), Kind::other},
        {"another category's 2", systemError(2, std::iostream_category()), Kind::other},
        {"nested EACCES", nested(EACCES), Kind::permissionDenied},
        {"nested ENOENT", nested(ENOENT), Kind::unavailable},
        {"nested ENOTCONN", nested(ENOTCONN), Kind::unavailable},
        {"nested EIO", nested(EIO), Kind::other},
        {"no system error", std::make_exception_ptr(std::runtime_error("bad")), Kind::other},
        {"not an exception", std::make_exception_ptr(42), Kind::other},
        {"none", nullptr, Kind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderLoadFailure::classify(c.error), c.kind) << c.what;

    const FolderLoadFailure failure = FolderLoadFailure::fromError("/m/Clips", nested(ENOENT));
    EXPECT_EQ(failure.kind, Kind::unavailable);
    EXPECT_EQ(failure.underlyingDescription, "the folder could not be listed");
    EXPECT_EQ(FolderLoadFailure::fromError("/m", std::make_exception_ptr(42)).underlyingDescription, "");
}

TEST(FolderLoadFailure, MessagesNameTheFolderAndLinux) {
    using Kind = FolderLoadFailureKind;
    const struct {
        fs::path folder;
        Kind kind;
        std::string message;
    } cases[] = {
        {"/m/Clips", Kind::unavailable,
         "\u201CClips\u201D is not currently available. Reconnect or unlock the volume if needed, then try again."},
        {"/", Kind::unavailable,
         "\u201C/\u201D is not currently available. Reconnect or unlock the volume if needed, then try again."},
        {"/m/Clips", Kind::permissionDenied,
         "Linux denied Tovrin access to \u201CClips\u201D. Choose Restore Access to select the folder or drive again. "
         "If access is still denied, check the folder\u2019s Linux file permissions."},
        {"/m/Notes.rtfd", Kind::unsupportedPackage,
         "\u201CNotes.rtfd\u201D is a Linux file package, not a browsable folder. Open its containing folder or use the app "
         "that owns this package."},
        {"/m/Old.PhotosLibrary", Kind::unsupportedPackage,
         "Tovrin cannot browse inside a photo library package. Choose an ordinary folder containing exported media "
         "instead."},
        {"/m/Clips", Kind::other, "the system's words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((FolderLoadFailure{c.folder, c.kind, "the system's words"}.message()), c.message) << rawValue(c.kind);
}

TEST(LocationKind, FoldersFilesPackagesAndNothingThroughLinks) {
    test::TempFolder folder;
    const fs::path root = folder.path();
    fs::create_directories(root / "Clips");
    fs::create_directories(root / "Old.photoslibrary");
    fs::create_directories(root / "Tool.APP");
    std::ofstream(root / "a.mov") << "x";
    std::ofstream(root / "file.bundle") << "x";
    fs::create_directory_symlink(root / "Old.photoslibrary", root / "plain link");
    fs::create_directory_symlink(root / "Clips", root / "clips link");
    fs::create_symlink(root / "nowhere", root / "dangling");
    const struct {
        const char* name;
        LocationKind kind;
    } cases[] = {
        {"Clips", LocationKind::folder},
        {"Clips/", LocationKind::folder},
        {"Old.photoslibrary", LocationKind::filePackage},
        {"Tool.APP", LocationKind::filePackage},
        {"a.mov", LocationKind::file},
        {"file.bundle", LocationKind::file},  // a file with the extension is just a file
        {"plain link", LocationKind::filePackage},
        {"clips link", LocationKind::folder},
        {"dangling", LocationKind::missing},
        {"gone", LocationKind::missing},
        {"a.mov/inside", LocationKind::missing},
    };
    for (const auto& c : cases) EXPECT_EQ(locationKind(root / c.name), c.kind) << c.name;
    for (const char* name : {"x.app", "x.Bundle", "x.rtfd", "x.photoslibrary"}) EXPECT_TRUE(hasPackageExtension(name)) << name;
    for (const char* name : {"app", "x.apps", "x.", ".app", "x.photos"}) EXPECT_FALSE(hasPackageExtension(name)) << name;
}

}  // namespace
}  // namespace tovrin
