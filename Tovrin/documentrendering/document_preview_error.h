#pragma once
// The error every document renderer reports, with the message a host shows.
//
//   DocumentPreviewError::tooLarge(kTextDocumentSizeLimit).errorDescription()
//   // "This text document is larger than the safe in-app preview limit of 8.4 MB."
//
// Compared by value: two tooLarge errors are equal when their byte counts are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class DocumentPreviewError {
public:
    enum class Kind {
        tooLarge = 1,
        notARegularFile,
        notReadableText,
        invalidRichText,
        invalidPDF,
        rendererFailed,
        rendererTerminated,
        notDownloaded,
    };

    // byteCount: the limit that was exceeded.
    static DocumentPreviewError tooLarge(std::int64_t byteCount) { return {Kind::tooLarge, byteCount}; }
    static DocumentPreviewError notARegularFile() { return {Kind::notARegularFile, 0}; }
    static DocumentPreviewError notReadableText() { return {Kind::notReadableText, 0}; }
    static DocumentPreviewError invalidRichText() { return {Kind::invalidRichText, 0}; }
    static DocumentPreviewError invalidPDF() { return {Kind::invalidPDF, 0}; }
    static DocumentPreviewError rendererFailed() { return {Kind::rendererFailed, 0}; }
    static DocumentPreviewError rendererTerminated() { return {Kind::rendererTerminated, 0}; }
    static DocumentPreviewError notDownloaded() { return {Kind::notDownloaded, 0}; }

    Kind kind() const { return m_kind; }
    // The limit of a tooLarge error; 0 for every other kind.
    std::int64_t byteCount() const { return m_byteCount; }

    // The user's message (UTF-8). The tooLarge size is written in the user's
    // locale in decimal units ("8.4 MB" in English and the C locale).
    std::string errorDescription() const;

    friend bool operator==(const DocumentPreviewError&, const DocumentPreviewError&) = default;

private:
    DocumentPreviewError(Kind kind, std::int64_t byteCount) : m_kind(kind), m_byteCount(byteCount) {}

    Kind m_kind;
    std::int64_t m_byteCount;
};

// "tooLarge", "notARegularFile", ...: the case names tools print.
const char* caseName(DocumentPreviewError::Kind kind);
std::optional<DocumentPreviewError::Kind> documentPreviewErrorKindFromCaseName(std::string_view name);

}  // namespace tovrin
