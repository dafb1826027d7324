#include "Tovrin/externalopen/document_failure_description.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tovrin {
namespace {

TEST(DocumentFailureDescription, EachFailureReadsInTheUsersWords) {
    struct Case {
        DocumentLoadFailure failure;
        const char* path;
        std::string expected;
    };
    const auto posix = [](int value) { return DocumentLoadFailure(std::error_code(value, std::generic_category())); };
    const Case cases[] = {
        {DocumentPreviewError::tooLarge(kTextDocumentSizeLimit), "/home/a.txt",
         DocumentPreviewError::tooLarge(kTextDocumentSizeLimit).errorDescription()},
        {DocumentPreviewError::notDownloaded(), "/home/a.txt", DocumentPreviewError::notDownloaded().errorDescription()},
        {posix(EACCES), "/home/a.txt", "Tovrin doesn’t have permission to read this file."},
        {posix(EPERM), "/media/usb/a.txt", "Tovrin doesn’t have permission to read this file."},
        {posix(ENOENT), "/home/a.txt", "This file isn’t available right now. It may have been moved or deleted."},
        {posix(ENXIO), "/media/usb/a.txt",
         "This file isn’t available right now. Reconnect the drive it’s on, then try again."},
        {posix(ENODEV), "/run/media/me/disk/a.txt",
         "This file isn’t available right now. Reconnect the drive it’s on, then try again."},
        {posix(ENOENT), "/mnt/./share/../share/a.txt",
         "This file isn’t available right now. Reconnect the drive it’s on, then try again."},
        // The roots themselves, and names that only begin like them, are not removable media.
        {posix(ENOENT), "/media", "This file isn’t available right now. It may have been moved or deleted."},
        {posix(ENOENT), "/mnta/a.txt", "This file isn’t available right now. It may have been moved or deleted."},
        {posix(EIO), "/home/a.txt", "This file couldn’t be read."},
        {DocumentLoadFailure(std::error_code(ENOENT, std::iostream_category())), "/home/a.txt",
         "This file couldn’t be read."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentFailureDescription::message(c.failure, c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace tovrin
