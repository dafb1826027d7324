/*
 * Checks the wording shown for a failed document load and the state reported for a PDF being
 * opened. The first test feeds a table of failure and path pairs to message. The second writes
 * real PDFs into a temporary folder and passes them to pdfOpeningState, so it needs qpdf on the
 * machine.
 */
#include "Tovrin/externalopen/document_failure_description.h"

#include "tests/support/pdf_fixtures.h"
#include "tests/support/temp_folder.h"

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
    // Builds a failure from an errno value in the generic category. The category counts as well as
    // the number: the last row carries ENOENT under iostream_category and expects the general
    // text.
    const auto posix = [](int value) { return DocumentLoadFailure(std::error_code(value, std::generic_category())); };
    // The path changes the wording for a missing file: ENOENT under /home suggests a move or
    // deletion, while under /mnt it asks for the drive. EPERM and ENOSPC under /media/usb keep
    // their usual texts.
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
        {posix(ENOSPC), "/media/usb/a.txt", "This file couldn’t be read."},
        {posix(ENOENT), "/a.txt", "This file isn’t available right now. It may have been moved or deleted."},
        {posix(-1), "/home/a.txt", "This file couldn’t be read."},
        {DocumentLoadFailure(std::error_code(ENOENT, std::iostream_category())), "/home/a.txt",
         "This file couldn’t be read."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentFailureDescription::message(c.failure, c.path), c.expected) << c.path;
}

TEST(DocumentFailureDescription, AnEncryptedPDFThatOpensWithoutAPasswordIsReady) {
    test::TempFolder folder;
    // Two pages and one outline entry are written here, and the same numbers are expected back
    // from the encrypted copy below.
    const auto plain = test::writePdf(folder / "plain.pdf", {"one", "two"}, {{"Intro", 0}});
    const std::string command = "qpdf --encrypt '' owner-secret 256 -- '" + plain.native() + "' '" +
                                (folder / "open.pdf").native() + "' >/dev/null 2>&1";
    // The command's output is discarded, so the exit status is what shows that open.pdf was
    // written.
    ASSERT_EQ(std::system(command.c_str()), 0) << "qpdf is needed (scripts/setup.sh installs it)";
    const auto locked = test::encryptPdf(plain, folder / "locked.pdf");
    ASSERT_TRUE(locked);
    const auto open = DocumentFailureDescription::pdfOpeningState(folder / "open.pdf");
    EXPECT_EQ(open.state, DocumentFailureDescription::PDFOpeningState::ready);
    // Stops the test here when there is no outline, because the next lines dereference it.
    ASSERT_TRUE(open.outline);
    EXPECT_EQ(open.outline->pageCount, 2);
    EXPECT_EQ(open.outline->entries.size(), 1u);
    EXPECT_EQ(DocumentFailureDescription::pdfOpeningState(*locked).state,
              DocumentFailureDescription::PDFOpeningState::locked);
}

}  // namespace
}  // namespace tovrin
