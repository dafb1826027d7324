/*
 * Writes small files to a temporary folder, loads them with a chosen renderer and compares the
 * resulting document, or the error, with the expected one. The fixture does the writing and
 * unpacks errors, and a table derived from it covers what each renderer makes of good, malformed
 * and empty input. Failures come in two forms that the tests keep apart: a preview error with
 * words for the user, and a system error passed on from the operating system. Other tests cover
 * the size limits, special files, cloud placeholders and the asynchronous load, whose result
 * arrives through the event loop. The last one checks messages under two default locales.
 */
#include "Tovrin/documentrendering/loaded_text_document.h"

#include "Tovrin/documentrendering/structured_document_formatter.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

using test::TempFolder;

class LoadedTextDocumentTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = m_folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. The string is written by its length,
        // zero bytes included.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The name is more than a label: for delimited text its extension takes part in choosing the
    // separator.
    TextDocumentLoad load(const std::string& name, const std::string& bytes, DocumentRenderer renderer) {
        return LoadedTextDocument::read(write(name, bytes), renderer);
    }

    static std::optional<DocumentPreviewError> previewError(const TextDocumentLoad& load) {
        // The order matters: the failure is looked at only once the load is known to have failed.
        // A success and a system error both give nullopt, so a comparison with an expected preview
        // error fails for either.
        if (load.ok() || !load.failure().previewError()) return std::nullopt;
        return *load.failure().previewError();
    }

    TempFolder m_folder;
};

// The letter a is one byte in the file and one UTF-16 unit in the text, so the two sizes can be
// compared directly. One byte more is refused, and the error carries the limit, not the size of
// the file.
TEST_F(LoadedTextDocumentTest, TheSizeLimitIs8MiBExactly) {
    const auto atLimit = load("limit.txt", std::string(kTextDocumentSizeLimit, 'a'), DocumentRenderer::nativeText);
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.document().text().size(), kTextDocumentSizeLimit);

    const auto over = load("over.txt", std::string(kTextDocumentSizeLimit + 1, 'a'), DocumentRenderer::nativeText);
    EXPECT_EQ(previewError(over), DocumentPreviewError::tooLarge(kTextDocumentSizeLimit));
}

TEST_F(LoadedTextDocumentTest, AFileWhoseSizeSaysNothingIsStillReadToItsEnd) {
    // /proc reports its regular files as empty; their text is read all the same.
    struct stat st{};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    // A precondition of the test: with a reported size of 0, a reader that relied on the size
    // would return an empty text, and the check of the first line below would catch it.
    ASSERT_EQ(st.st_size, 0);
    const auto status = LoadedTextDocument::read("/proc/self/status", DocumentRenderer::nativeText);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.document().text().startsWith(u"Name:"));
}

TEST_F(LoadedTextDocumentTest, AFolderAFifoAndAMissingFileAreRefusedWithoutBlocking) {
    // A folder can be opened for reading on Linux, so the refusal has to come from looking at the
    // type of the item and not from a failed open.
    EXPECT_EQ(previewError(LoadedTextDocument::read(m_folder.path(), DocumentRenderer::nativeText)),
              DocumentPreviewError::notARegularFile());

    // A FIFO nobody writes to would block a read for ever.
    const auto fifo = m_folder / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(previewError(LoadedTextDocument::read(fifo, DocumentRenderer::nativeText)),
              DocumentPreviewError::notARegularFile());
    // The bound is generous because it measures no speed. A read that waits for a writer would not
    // come back to reach this line at all.
    EXPECT_LT(timer.elapsed(), test::eventWaitMs());  // only a bound on a block

    const auto missing = LoadedTextDocument::read(m_folder / "missing.txt", DocumentRenderer::nativeText);
    ASSERT_FALSE(missing.ok());
    // A missing file is no preview error: the pointer is null and the system's code and message
    // are passed on instead.
    EXPECT_EQ(missing.failure().previewError(), nullptr);
    EXPECT_EQ(missing.failure().systemError(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.failure().description(), std::generic_category().message(ENOENT));
}

TEST_F(LoadedTextDocumentTest, AFinalLinkIsFollowedToARegularFile) {
    const auto target = write("target.txt", "through the link");
    const auto link = m_folder / "link.txt";
    std::filesystem::create_symlink(target, link);
    const auto loaded = LoadedTextDocument::read(link, DocumentRenderer::nativeText);
    ASSERT_TRUE(loaded.ok());
    // Equality covers the kind of document as well as its text, so a structured result with the
    // same words would fail.
    EXPECT_EQ(loaded.document(), LoadedTextDocument::plain(QStringLiteral("through the link")));
}

TEST_F(LoadedTextDocumentTest, AnUnreadableFilePassesTheSystemErrorOn) {
    // Permission bits do not hold root back, so the read would succeed and the expected error
    // could not appear.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const auto path = write("secret.txt", "x");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const auto loaded = LoadedTextDocument::read(path, DocumentRenderer::nativeText);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().systemError(), std::errc::permission_denied);
}

// A row sets either `expected` or `error` and leaves the other empty. `bytes` is a std::string
// because one input contains zero bytes, which a plain C string could not carry.
struct RendererCase {
    const char* name;
    const char* file;
    std::string bytes;
    DocumentRenderer renderer;
    std::optional<LoadedTextDocument> expected;  // nullopt: the error below
    std::optional<DocumentPreviewError> error;
};

void PrintTo(const RendererCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter from the interface class and not from TestWithParam, since the fixture is
// already a gtest Test and a second Test base would make its members ambiguous.
class RendererFallbacks : public LoadedTextDocumentTest, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(RendererFallbacks, GiveTheirDocumentOrError) {
    const RendererCase& c = GetParam();
    const auto loaded = load(c.file, c.bytes, c.renderer);
    if (c.expected) {
        ASSERT_TRUE(loaded.ok()) << loaded.failure().description();
        EXPECT_EQ(loaded.document(), *c.expected);
    } else {
        // A load that succeeds by mistake gives nullopt here, which differs from the error in the
        // row, so the row fails as it should.
        EXPECT_EQ(previewError(loaded), c.error);
    }
}

using Doc = LoadedTextDocument;

// Malformed JSON, JSON Lines and XML fall back to the plain text and are not errors, while bytes
// that are not RTF are. Blank lines in JSON Lines take no record number, so the third line is
// Record 2. A sep= line picks the separator and is left out of the table, yet stays in the raw
// text; in a .tsv file the tab wins and the line is still left out. Empty delimited text stays
// structured, whereas empty JSON becomes plain.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererFallbacks,
    ::testing::Values(
        RendererCase{"emptyText", "a.txt", "", DocumentRenderer::nativeText, Doc::plain({}), {}},
        RendererCase{"emptyJSON", "a.json", "", DocumentRenderer::nativeJSON, Doc::plain({}), {}},
        RendererCase{"json", "a.json", "{\"a\":[1]}", DocumentRenderer::nativeJSON,
                     Doc::structured(QStringLiteral("{\"a\":[1]}"), QStringLiteral("{\n  \"a\": [\n    1\n  ]\n}")), {}},
        RendererCase{"malformedJSON", "a.json", "{\"a\":", DocumentRenderer::nativeJSON,
                     Doc::plain(QStringLiteral("{\"a\":")), {}},
        RendererCase{"jsonLines", "a.jsonl", "1\n\n[]\n", DocumentRenderer::nativeJSONLines,
                     Doc::structured(QStringLiteral("1\n\n[]\n"), QStringLiteral("Record 1\n1\n\nRecord 2\n[]")), {}},
        RendererCase{"malformedJSONLines", "a.jsonl", "1\nnope\n", DocumentRenderer::nativeJSONLines,
                     Doc::plain(QStringLiteral("1\nnope\n")), {}},
        RendererCase{"xml", "a.xml", "<r>Hello</r>", DocumentRenderer::nativeXML,
                     Doc::structured(QStringLiteral("<r>Hello</r>"), QStringLiteral("<r>\n  Hello\n</r>")), {}},
        RendererCase{"malformedXML", "a.xml", "<r>", DocumentRenderer::nativeXML, Doc::plain(QStringLiteral("<r>")), {}},
        RendererCase{"markdownIsPlain", "a.md", "# Title", DocumentRenderer::nativeMarkdown,
                     Doc::plain(QStringLiteral("# Title")), {}},
        RendererCase{"csvDetectsSemicolons", "a.csv", "a;b\n1;2\n", DocumentRenderer::nativeDelimitedText,
                     Doc::structured(QStringLiteral("a;b\n1;2\n"),
                                     QStringLiteral(" a \u2502 b \n\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n 1 \u2502 2 ")),
                     {}},
        RendererCase{"directiveBodyIsTheTable", "a.csv", "sep=;\na;b\n", DocumentRenderer::nativeDelimitedText,
                     Doc::structured(QStringLiteral("sep=;\na;b\n"), QStringLiteral(" a \u2502 b ")), {}},
        RendererCase{"tsvInAnyCaseKeepsTheTabOverADirective", "a.TsV", "sep=;\na;b\tc\n",
                     DocumentRenderer::nativeDelimitedText,
                     Doc::structured(QStringLiteral("sep=;\na;b\tc\n"), QStringLiteral(" a;b \u2502 c ")), {}},
        RendererCase{"emptyDelimitedText", "a.csv", "", DocumentRenderer::nativeDelimitedText,
                     Doc::structured({}, {}), {}},
        RendererCase{"notRTF", "a.rtf", "plain words", DocumentRenderer::nativeRTF, {},
                     DocumentPreviewError::invalidRichText()},
        RendererCase{"binary", "a.txt", std::string("PK\x03\x04\0\0", 6), DocumentRenderer::nativeText, {},
                     DocumentPreviewError::notReadableText()},
        RendererCase{"webDocumentsAreNotLoadedHere", "a.html", "<p>", DocumentRenderer::isolatedWeb, {},
                     DocumentPreviewError::rendererFailed()}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is pure ASCII with the accented letter written as an RTF escape, so it is the RTF
// reader that has to produce it.
TEST_F(LoadedTextDocumentTest, RichTextIsReadFromTheBytesUndecoded) {
    const auto loaded = load("a.rtf", "{\\rtf1\\ansi caf\\'e9}", DocumentRenderer::nativeRTF);
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded.document().kind(), LoadedTextDocument::Case::richText);
    EXPECT_EQ(loaded.document().richTextDocument()->plainText(), QStringLiteral("caf\u00E9"));
    // No text decoding took place, so there is no encoding to report.
    EXPECT_EQ(loaded.encoding(), std::nullopt);
}

TEST_F(LoadedTextDocumentTest, AnXMLDeclarationDoesNotReencodeDecodedText) {
    // The byte 0xE9 followed by < is not valid UTF-8, so the loader settles on Windows-1252, and
    // that is what it reports although the declaration names another encoding. The XML reader then
    // gets text that is already decoded; applying the declaration a second time could garble the
    // accented letter.
    const auto loaded =
        load("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>", DocumentRenderer::nativeXML);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.encoding(), DocumentTextEncoding::windows1252);
    EXPECT_EQ(loaded.document().rendered(), QStringLiteral("<r>\n  caf\u00E9\n</r>"));
}

// 900 nested arrays around 2,000 numbers: within the re-indenter's own
// bounds, but each number's line carries 1,800 spaces.
std::string deepJSON(int depth, int numbers) {
    // deepJSON(2, 3) gives [[1,1,1]]. The length is 2 × depth + 2 × numbers − 1 bytes, so the deep
    // text below has just 5,799.
    std::string text(static_cast<std::size_t>(depth), '[');
    for (int i = 0; i < numbers; ++i) text += i ? ",1" : "1";
    return text + std::string(static_cast<std::size_t>(depth), ']');
}

TEST_F(LoadedTextDocumentTest, AFormattedTextPastItsBoundShowsThePlainText) {
    const std::string deep = deepJSON(900, 2000);
    // At two spaces a level, indenting 2,000 numbers 900 levels deep takes 3.6 million spaces, far
    // out of proportion to the input. The result is the untouched text, not an error and not a
    // shortened rendering.
    const auto loaded = load("deep.json", deep, DocumentRenderer::nativeJSON);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.document(), LoadedTextDocument::plain(QString::fromStdString(deep)));

    // The same numbers at depth 20 need only 40 spaces each, about 86,000 characters with the
    // digits, commas and line breaks. This shows that depth, not the count of numbers, tipped the
    // first text over its bound.
    const std::string shallow = deepJSON(20, 2000);
    const auto formatted = load("shallow.json", shallow, DocumentRenderer::nativeJSON);
    ASSERT_TRUE(formatted.ok());
    EXPECT_EQ(formatted.document().kind(), LoadedTextDocument::Case::structured);
    EXPECT_LE(static_cast<std::size_t>(formatted.document().rendered().size()),
              StructuredDocumentFormatter::formattedTextLimit(shallow.size()));

    // Each record alone is fine; their running total is not.
    std::string records;
    // One record is 1,001 bytes and grows to about 500,000 characters when indented, so twelve of
    // them reach about 6 million.
    for (int i = 0; i < 12; ++i) records += deepJSON(500, 1) + "\n";
    const auto lines = load("deep.jsonl", records, DocumentRenderer::nativeJSONLines);
    ASSERT_TRUE(lines.ok());
    EXPECT_EQ(lines.document().kind(), LoadedTextDocument::Case::plain);
    // Formats a single record directly. Without this check, the plain result above could just as
    // well come from a record that is too deep on its own.
    EXPECT_TRUE(StructuredDocumentFormatter::jsonLines(QString::fromStdString(deepJSON(500, 1))).has_value());
}

TEST_F(LoadedTextDocumentTest, ACloudPlaceholderIsRefusedOnlyWhenAsked) {
    const auto path = write("cloud.txt", "here");
    // Makes every path count as a placeholder until the end of the test, so both reads below run
    // under it and differ only in the option.
    CloudPlaceholder::ScopedOverride placeholder([](const std::filesystem::path&) { return true; });
    TextDocumentLoadOptions options;
    options.checkCloudPlaceholder = true;
    EXPECT_EQ(previewError(LoadedTextDocument::read(path, DocumentRenderer::nativeText, options)),
              DocumentPreviewError::notDownloaded());
    // The check is off by default: the same file, still reported as a placeholder, is read
    // normally.
    EXPECT_TRUE(LoadedTextDocument::read(path, DocumentRenderer::nativeText).ok());
}

TEST_F(LoadedTextDocumentTest, AnAsynchronousLoadPostsItsResultToALivingReceiver) {
    const auto path = write("async.txt", "later");
    TaskLauncher launcher(1);
    QObject receiver;
    std::optional<TextDocumentLoad> result;
    // The callback needs a running event loop, which a test does not have, so the loop below pumps
    // events by hand until the result is there or the time is up.
    LoadedTextDocument::load(launcher, path, DocumentRenderer::nativeText, {}, &receiver,
                             [&](TextDocumentLoad loaded) { result = std::move(loaded); });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checks for a value before looking into it, so a load that timed out fails here and is not
    // dereferenced.
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->document(), LoadedTextDocument::plain(QStringLiteral("later")));

    // A receiver gone before the result arrives gets nothing.
    bool called = false;
    // Held by a pointer so that it can be destroyed while the load is still under way or its
    // result is waiting to be delivered.
    auto gone = std::make_unique<QObject>();
    auto handle = LoadedTextDocument::load(launcher, path, DocumentRenderer::nativeText, {}, gone.get(),
                                           [&](TextDocumentLoad) { called = true; });
    gone.reset();
    // Waiting before the events are processed gives a late result its chance to arrive. Without
    // it, `called` could still be false merely because the load had not finished.
    handle.wait();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// The limit of 8 MiB is 8,388,608 bytes and is shown in decimal units, hence 8.4 MB and not 8.
TEST(DocumentPreviewErrorMessages, AreTheUsersWords) {
    // A default-constructed QLocale is a copy of the current default. The default is shared by the
    // whole process, so it is kept here and put back at the end, or later tests would run under
    // the wrong locale.
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const std::pair<DocumentPreviewError, const char*> cases[] = {
        {DocumentPreviewError::tooLarge(kTextDocumentSizeLimit),
         "This text document is larger than the safe in-app preview limit of 8.4 MB."},
        {DocumentPreviewError::notARegularFile(), "This item is not a regular document file."},
        {DocumentPreviewError::notReadableText(), "This document does not contain readable text in a supported encoding."},
        {DocumentPreviewError::invalidRichText(), "This RTF document is damaged or is not valid rich text."},
        {DocumentPreviewError::invalidPDF(), "This PDF is damaged or is not a valid PDF document."},
        {DocumentPreviewError::rendererFailed(), "Linux could not render this document safely."},
        {DocumentPreviewError::rendererTerminated(),
         "The isolated document renderer stopped while processing this file."},
        {DocumentPreviewError::notDownloaded(),
         "This file is in the cloud, not on this computer. Tovrin doesn\u2019t download files. Show it in the file "
         "manager to download it, then open it here."},
    };
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.errorDescription(), message) << caseName(error.kind());
        // The name of a case must lead back to the same case, so a kind that is stored or passed
        // as its name is not lost.
        EXPECT_EQ(documentPreviewErrorKindFromCaseName(caseName(error.kind())), error.kind());
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DocumentPreviewError::tooLarge(kTextDocumentSizeLimit).errorDescription(),
              "This text document is larger than the safe in-app preview limit of 8.4 MB.");
    // The limit is part of an error's identity: two errors of the same kind with different limits
    // are not equal.
    EXPECT_NE(DocumentPreviewError::tooLarge(1), DocumentPreviewError::tooLarge(2));
    // The checks above are EXPECT and not ASSERT, which would return early on a failure and skip
    // this restoration.
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace tovrin
