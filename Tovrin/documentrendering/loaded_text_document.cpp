/*
 * Turns a file into a document or a failure value. read runs on the calling thread and load on a
 * launcher task, but both go through readAndBuild, which reads the bytes with a cap, then decodes
 * and formats them for the renderer. A formatter that gives no rendering does not fail the load:
 * the decoded text is returned as plain. Failures travel as return values through each step, and
 * running out of memory is turned into one as well.
 */
#include "Tovrin/documentrendering/loaded_text_document.h"

#include "Tovrin/documentrendering/delimiter_detection.h"
#include "Tovrin/documentrendering/rtf_document_reader.h"
#include "Tovrin/documentrendering/structured_document_formatter.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

// One byte past the limit tells a file at the limit from a larger one.
constexpr std::size_t kReadCap = static_cast<std::size_t>(kTextDocumentSizeLimit) + 1;
// The first read's buffer when the size says nothing useful.
constexpr std::size_t kMinimumReadBuffer = 64 * 1024;

// Has to be called before the descriptor is closed, because close may overwrite errno.
std::error_code lastSystemError() { return {errno, std::generic_category()}; }

// The bytes of a regular file, at most kReadCap of them: the checks are made
// on the opened descriptor, so nothing swapped in after them is read from.
std::variant<std::string, DocumentLoadFailure> readBoundedFile(const std::filesystem::path& path) {
    std::error_code opened;
    const int fd = openRegularFileForReading(path, opened);
    if (fd < 0) {
        // These two codes are reported as "not a regular file"; any other error, such as a missing
        // file or denied access, keeps the system's own code.
        if (opened == std::errc::is_a_directory || opened == std::errc::invalid_argument)
            return DocumentPreviewError::notARegularFile();
        return DocumentLoadFailure(opened);
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const auto error = lastSystemError();
        ::close(fd);
        return DocumentLoadFailure(error);
    }
    // Refuses by the reported size before a byte is read. The count after the loop covers a file
    // whose reported size was too small.
    if (st.st_size > kTextDocumentSizeLimit) {
        ::close(fd);
        return DocumentPreviewError::tooLarge(kTextDocumentSizeLimit);
    }

    std::string bytes;
    // The size as it was; a file that grows meanwhile still stops at the cap.
    bytes.resize(std::min(kReadCap, std::max(kMinimumReadBuffer, static_cast<std::size_t>(st.st_size) + 1)));
    // The buffer starts one byte larger than the reported size, so a 100,000-byte file fits into
    // 100,001 bytes and the read that finds the end needs no growth. An empty file gets 65,536
    // bytes.
    std::size_t filled = 0;
    while (filled < kReadCap) {
        // Must come before the read: with a full buffer the read would ask for zero bytes, return
        // 0 and be taken for the end of the file.
        if (filled == bytes.size()) bytes.resize(std::min(kReadCap, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the read before any data arrived, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const auto error = lastSystemError();
            ::close(fd);
            return DocumentLoadFailure(error);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Reaching the cap means at least one byte more than the limit was there. A file of exactly
    // 8,388,608 bytes ends the loop at the limit and passes.
    if (filled > static_cast<std::size_t>(kTextDocumentSizeLimit)) return DocumentPreviewError::tooLarge(kTextDocumentSizeLimit);
    // Cuts off the unused tail, whose zero bytes would otherwise be decoded as part of the
    // document.
    bytes.resize(filled);
    return bytes;
}

// The document of the bytes as the renderer shows it.
TextDocumentLoad buildDocument(const std::string& bytes, DocumentRenderer renderer, const std::filesystem::path& path) {
    // RTF is parsed from the raw bytes and returns before any decoding, which is why it carries no
    // encoding.
    if (renderer == DocumentRenderer::nativeRTF) {
        auto document = RTFDocumentReader::read(bytes);
        if (!document) return DocumentPreviewError::invalidRichText();
        return {LoadedTextDocument::richText(RichTextDocument(std::move(document))), std::nullopt};
    }
    auto decoded = LoadedTextDocument::decodeTextWithEncoding(bytes);
    if (!decoded) return DocumentPreviewError::notReadableText();
    QString text = std::move(decoded->text);
    const auto encoding = decoded->encoding;
    // Moves text out, so it may run only once, as the last step of a case. The formatter's result
    // is its argument and is therefore finished before the move, including when the formatter read
    // through a view into text.
    auto structuredOrPlain = [&](std::optional<QString> rendered) {
        if (!rendered) return TextDocumentLoad(LoadedTextDocument::plain(std::move(text)), encoding);
        return TextDocumentLoad(LoadedTextDocument::structured(std::move(text), std::move(*rendered)), encoding);
    };
    switch (renderer) {
    case DocumentRenderer::nativeJSON:
        return structuredOrPlain(StructuredDocumentFormatter::json(text));
    case DocumentRenderer::nativeJSONLines:
        return structuredOrPlain(StructuredDocumentFormatter::jsonLines(text));
    case DocumentRenderer::nativeXML:
        return structuredOrPlain(StructuredDocumentFormatter::xml(text));
    case DocumentRenderer::nativeDelimitedText: {
        const QString extension = QString::fromStdString(std::string(pathExtension(path.native())));
        // A tsv extension, in any letter case, fixes the separator to a tab without running
        // detection. A separator directive is still cut from the body then, so it does not become
        // a table row, while the raw text beside the table keeps it.
        const bool tsv = extension.compare(u"tsv", Qt::CaseInsensitive) == 0;
        const auto directive = DelimiterDetection::separatorDirective(text);
        const QString separator = tsv ? QStringLiteral("\t") : DelimiterDetection::detect(text, extension).separator;
        const QStringView body = directive ? QStringView(text).sliced(directive->bodyStart) : QStringView(text);
        return structuredOrPlain(StructuredDocumentFormatter::delimitedTable(body, separator));
    }
    // Text and Markdown are handed on as plain decoded text. The other two do not get this far:
    // RTF returned above and isolatedWeb is refused in readAndBuild.
    case DocumentRenderer::nativeText:
    case DocumentRenderer::nativeMarkdown:
    case DocumentRenderer::nativeRTF:
    case DocumentRenderer::isolatedWeb:
        break;
    }
    return {LoadedTextDocument::plain(std::move(text)), encoding};
}

// The load after the cloud check: read, then format, each a measured step.
TextDocumentLoad readAndBuild(const std::filesystem::path& path, DocumentRenderer renderer,
                              const DocumentOpenPerformance& performance) {
    // Refused before the file is opened, so a web document costs no read.
    if (renderer == DocumentRenderer::isolatedWeb) return DocumentPreviewError::rendererFailed();
    // Covers reading and building together, since the buffer, the decoded text and the rendering
    // can each be several megabytes. A failed allocation becomes an ordinary load failure instead
    // of leaving the task as an exception.
    try {
        auto bytes = performance.measure(DocumentOpenPerformance::kReadInterval, [&] { return readBoundedFile(path); });
        if (auto* failure = std::get_if<DocumentLoadFailure>(&bytes)) return *failure;
        return performance.measure(DocumentOpenPerformance::kFormatInterval,
                                   [&] { return buildDocument(std::get<std::string>(bytes), renderer, path); });
    } catch (const std::bad_alloc&) {
        return DocumentLoadFailure(std::make_error_code(std::errc::not_enough_memory));
    }
}

}  // namespace

std::string DocumentLoadFailure::description() const {
    if (const auto* error = previewError()) return error->errorDescription();
    return systemError().message();
}

// Returns a reference into this object, valid as long as the document lives and is not assigned
// to. The static empty string gives rich text something lasting to refer to.
const QString& LoadedTextDocument::text() const {
    static const QString kEmpty;
    if (const auto* plain = std::get_if<Plain>(&m_value)) return plain->text;
    if (const auto* structured = std::get_if<Structured>(&m_value)) return structured->raw;
    return kEmpty;
}

const QString& LoadedTextDocument::rendered() const {
    static const QString kEmpty;
    if (const auto* structured = std::get_if<Structured>(&m_value)) return structured->rendered;
    return kEmpty;
}

TextDocumentLoad LoadedTextDocument::read(const std::filesystem::path& path, DocumentRenderer renderer,
                                          const Options& options) {
    if (options.checkCloudPlaceholder && CloudPlaceholder::isPlaceholder(path))
        return DocumentPreviewError::notDownloaded();
    return readAndBuild(path, renderer, options.performance);
}

TaskHandle LoadedTextDocument::load(TaskLauncher& launcher, std::filesystem::path path, DocumentRenderer renderer,
                                    Options options, QObject* receiver, Completion done) {
    // Here, not on the task: a test's placeholder override is this thread's.
    const bool placeholder = options.checkCloudPlaceholder && CloudPlaceholder::isPlaceholder(path);
    const QPointer<QObject> target(receiver);
    // The result is posted to qApp rather than to the receiver, because the receiver may be gone
    // by then and the task must not touch it. Even a placeholder's refusal takes this way, so done
    // does not run inside the call to load.
    return launcher.launch(
        "document.load", [path = std::move(path), renderer, options = std::move(options), placeholder, target,
                          done = std::move(done)](std::stop_token) {
            // No cancellation: a started load finishes and the caller drops a result it no longer wants.
            TextDocumentLoad result = placeholder ? TextDocumentLoad(DocumentPreviewError::notDownloaded())
                                                  : readAndBuild(path, renderer, options.performance);
            // The receiver is only looked at on the main thread, where it lives
            // and where it may be deleted in the meantime.
            QMetaObject::invokeMethod(
                qApp,
                [target, done, result = std::move(result)]() mutable {
                    if (target) done(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

}  // namespace tovrin
