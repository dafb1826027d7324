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

// Builds exceptions of many shapes, plain, nested and looping, and checks which failure kind,
// absence and message come out of them. The helpers up to the first test only make or rewire
// exception_ptr values; the tests pass these to classify or fromError. Later tests replace the
// mounted volumes with injected facts and use scratch folders, so no real drive is needed. The
// last test looks at real files, folders and links instead of errors.
std::exception_ptr systemError(int code, const std::error_category& category = std::generic_category()) {
    return test::listingError(code, category);
}
std::exception_ptr nested(int code) { return test::nestedListingError(code); }

// A system error that can nest another, so a chain can lead back into itself.
struct LinkedError : std::system_error, std::nested_exception {
    // The nested_exception base captures whatever exception is being handled when the object is
    // constructed. Built outside a handler it nests nothing; built inside a catch block it nests
    // the caught error.
    explicit LinkedError(int code) : std::system_error(code, std::generic_category(), "link") {}
};

// EIO wrapped twice by callers that add their own words, the innermost
// holding the given errno.
std::exception_ptr wrappedTwice(int code) {
    // The result is a chain of three: a runtime_error, then a LinkedError with EIO, then the
    // system_error with the given code. Each layer has to be thrown from within the handler of the
    // one below, or the link between them is lost.
    try {
        try {
            try {
                throw std::system_error(code, std::generic_category(), "opendir");
            } catch (...) {
                // LinkedError already derives from nested_exception, so throw_with_nested throws
                // it as it is. The inner error was captured by its constructor, which runs inside
                // this handler.
                std::throw_with_nested(LinkedError(EIO));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("the library could not list the folder"));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Not reached, since the block above always throws; it gives the function a return on every
    // written path.
    return nullptr;
}

// A nested_exception holding error (made inside its handler).
std::nested_exception nesting(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // The default constructor takes the current exception, so it must run here, while error is
        // being handled.
        return std::nested_exception();
    }
}

// The linked error behind error now nests what `nested` holds.
void link(const std::exception_ptr& error, const std::nested_exception& nested) {
    try {
        std::rethrow_exception(error);
    } catch (LinkedError& linked) {
        // Catching by reference changes the exception object that the exception_ptr shares, not a
        // copy. The cast assigns the nested_exception base alone, so the error code and text stay
        // as they were. An error of another type would escape from this function.
        static_cast<std::nested_exception&>(linked) = nested;
    }
}

TEST(FolderLoadFailure, AChainThatLeadsBackIntoItselfEndsAsOther) {
    // Made outside any handler, so it nests nothing: cuts the loops afterwards.
    const std::nested_exception none;
    // First made with nothing nested, because the object must exist before it can be linked to
    // itself.
    const std::exception_ptr self = std::make_exception_ptr(LinkedError(EIO));
    link(self, nesting(self));
    // Two errors nesting each other: EIO -> ENOTDIR -> the first again.
    const std::exception_ptr first = std::make_exception_ptr(LinkedError(EIO));
    const std::exception_ptr second = std::make_exception_ptr(LinkedError(ENOTDIR));
    link(first, nesting(second));
    link(second, nesting(first));

    // Classification has to stop on a loop instead of walking it for ever. Neither EIO nor ENOTDIR
    // names a more specific kind, so both chains end as other.
    EXPECT_EQ(FolderLoadFailure::classify(self), FolderLoadFailureKind::other);
    EXPECT_EQ(FolderLoadFailure::classify(first), FolderLoadFailureKind::other);
    EXPECT_EQ(FolderLoadFailure::fromError("/m/Loop", self).message(), "link: Input/output error");

    // The outer runtime_error has no errno and the middle EIO settles nothing, so the search goes
    // on to the third error. With EACCES innermost the answer is permissionDenied; with EIO there
    // too, it is other.
    EXPECT_EQ(FolderLoadFailure::classify(wrappedTwice(EACCES)), FolderLoadFailureKind::permissionDenied);
    EXPECT_EQ(FolderLoadFailure::classify(wrappedTwice(ENOENT)), FolderLoadFailureKind::unavailable);
    EXPECT_EQ(FolderLoadFailure::classify(wrappedTwice(EIO)), FolderLoadFailureKind::other);

    // Each loop holds references to itself, so the exceptions would never be freed. Replacing what
    // they nest with the empty nested_exception breaks the cycle.
    for (const std::exception_ptr& looped : {self, first, second}) {
        try {
            std::rethrow_exception(looped);
        } catch (LinkedError& error) {
            static_cast<std::nested_exception&>(error) = none;
        }
    }
}

// The number counts only in the generic or system category: 2 is ENOENT there, but the same 2 from
// the iostream category is other. A thrown int and a null pointer are accepted and also give
// other.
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

    // Kind and description come from different levels: the kind from the nested ENOENT, the words
    // from the outer error. A thrown int has no what(), so its description is empty.
    const FolderLoadFailure failure = FolderLoadFailure::fromError("/m/Clips", nested(ENOENT));
    EXPECT_EQ(failure.kind, Kind::unavailable);
    EXPECT_EQ(failure.underlyingDescription, "the folder could not be listed");
    EXPECT_EQ(FolderLoadFailure::fromError("/m", std::make_exception_ptr(42)).underlyingDescription, "");
}

TEST(FolderLoadFailure, MessagesNameTheFolderAndLinux) {
    using Kind = FolderLoadFailureKind;
    // The root has no last path component, so its message shows the slash itself. The mixed-case
    // PhotosLibrary extension gets the photo library text, which differs from the one for other
    // packages. For other, the underlying description is the whole message.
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
         "If access is still denied, check the folder's permissions in the file manager."},
        {"/m/Notes.rtfd", Kind::unsupportedPackage,
         "\u201CNotes.rtfd\u201D is a file package, not a browsable folder. Open its containing folder or use the app "
         "that owns this package."},
        {"/m/Old.PhotosLibrary", Kind::unsupportedPackage,
         "Tovrin cannot browse inside a photo library package. Choose an ordinary folder containing exported media "
         "instead."},
        {"/m/Clips", Kind::other, "the system's words"},
    };
    // Only three fields are given, so absence keeps its default, and with that default an
    // unavailable folder gets the reconnect text.
    for (const auto& c : cases)
        EXPECT_EQ((FolderLoadFailure{c.folder, c.kind, "the system's words"}.message()), c.message) << rawValue(c.kind);
}

TEST(FolderLoadFailure, AFolderGoneFromAVolumeThatIsThereIsToldApartFromAnAbsentDrive) {
    // A scratch root with a removable drive's folder, plugged in or not.
    test::TempFolder scratch;
    // Links in the scratch path are resolved first, so the mount path and the folders below share
    // one link-free root.
    const fs::path root = fs::canonical(scratch.path());
    const fs::path drive = root / "media" / "ann" / "USB";
    // The drive's folder exists on disk in every case, plugged in or not, so its presence proves
    // nothing. Only the volume facts tell the two apart: unplugged lists just the root mount,
    // plugged adds one at this folder.
    fs::create_directories(drive);
    const InjectedVolumeFacts unplugged({{"/", std::nullopt, std::nullopt, false, "", "mount:root"}});
    const InjectedVolumeFacts plugged({{"/", std::nullopt, std::nullopt, false, "", "mount:root"},
                                       {drive.string(), std::nullopt, std::nullopt, true, "", "mount:usb"}});
    const std::string gone = "\u201CClips\u201D no longer exists. It may have been removed or renamed.";
    const std::string reconnect =
        "\u201CClips\u201D is not currently available. Reconnect or unlock the volume if needed, then try again.";
    // With ENOENT the volumes decide: on the drive, Clips is gone when the drive is mounted and
    // its volume absent when it is not. ENODEV, ENOMEDIUM, ENOTCONN and ESTALE mean an absent
    // volume by themselves, even for a home folder. With a null provider the path alone decides.
    const struct {
        const char* what;
        fs::path folder;
        std::exception_ptr error;
        const VolumeFactsProvider* volumes;
        FolderAbsence absence;
        const std::string& message;
    } cases[] = {
        {"deleted from the home folder", root / "home" / "Clips", nested(ENOENT), &unplugged, FolderAbsence::folderGone, gone},
        {"deleted from a drive that is plugged in", drive / "Clips", nested(ENOENT), &plugged, FolderAbsence::folderGone,
         gone},
        {"on a drive that is unplugged", drive / "Clips", nested(ENOENT), &unplugged, FolderAbsence::volumeAbsent,
         reconnect},
        {"a device that went away", root / "home" / "Clips", systemError(ENODEV), &plugged, FolderAbsence::volumeAbsent,
         reconnect},
        {"no medium", root / "home" / "Clips", systemError(ENOMEDIUM), &plugged, FolderAbsence::volumeAbsent, reconnect},
        {"a dead share", root / "home" / "Clips", systemError(ENOTCONN), &plugged, FolderAbsence::volumeAbsent, reconnect},
        {"a stale handle", root / "home" / "Clips", systemError(ESTALE), &plugged, FolderAbsence::volumeAbsent, reconnect},
        {"no volume facts, by the path's text: a drive folder", drive / "Clips", systemError(ENOENT), nullptr,
         FolderAbsence::volumeAbsent, reconnect},
        {"no volume facts, by the path's text: elsewhere", root / "home" / "Clips", systemError(ENOENT), nullptr,
         FolderAbsence::folderGone, gone},
    };
    for (const auto& c : cases) {
        // The scratch root is passed along, and without volume facts media/ann/USB below it still
        // counts as a drive folder, while home below it does not.
        const FolderLoadFailure failure = FolderLoadFailure::fromError(c.folder, c.error, c.volumes, root);
        EXPECT_EQ(failure.kind, FolderLoadFailureKind::unavailable) << c.what;
        EXPECT_EQ(failure.absence, c.absence) << c.what;
        EXPECT_EQ(failure.message(), c.message) << c.what;
    }
    // The absence is for unavailable folders only.
    EXPECT_EQ(FolderLoadFailure::fromError(root / "home" / "Clips", systemError(EACCES), &plugged, root).absence,
              FolderAbsence::volumeAbsent);
    EXPECT_STREQ(rawValue(FolderAbsence::folderGone), "folderGone");
}

TEST(LocationKind, FoldersFilesPackagesAndNothingThroughLinks) {
    test::TempFolder folder;
    const fs::path root = folder.path();
    fs::create_directories(root / "Clips");
    fs::create_directories(root / "Old.photoslibrary");
    fs::create_directories(root / "Tool.APP");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is examined.
    std::ofstream(root / "a.mov") << "x";
    std::ofstream(root / "file.bundle") << "x";
    // The link's own name has no package extension, so the filePackage answer expected below can
    // come only from its target.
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
    // A path below a regular file, such as a.mov/inside, counts as missing, just like a dangling
    // link. The upper-case Tool.APP is still a package.
    for (const auto& c : cases) EXPECT_EQ(locationKind(root / c.name), c.kind) << c.name;
    // These names are not on disk; the check works on the text alone and ignores letter case.
    for (const char* name : {"x.app", "x.Bundle", "x.rtfd", "x.photoslibrary"}) EXPECT_TRUE(hasPackageExtension(name)) << name;
    // The whole extension must match, so x.apps and x.photos fail. A name that starts with its
    // only dot, like .app, has no extension.
    for (const char* name : {"app", "x.apps", "x.", ".app", "x.photos"}) EXPECT_FALSE(hasPackageExtension(name)) << name;
}

}  // namespace
}  // namespace tovrin
