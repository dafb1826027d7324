/*
 * Gives a preview error its message for the user and its case name for tools. The message comes
 * from a switch over the kind, while the names sit in one table read in both directions, so a name
 * written by caseName can be read back.
 */
#include "Tovrin/documentrendering/document_preview_error.h"

#include <QLocale>
#include <QString>

#include <array>
#include <utility>

namespace tovrin {
namespace {

using Kind = DocumentPreviewError::Kind;

// The size has to equal the number of rows: a spare row would hold a null name, which the lookup
// by text cannot compare.
constexpr std::array<std::pair<Kind, const char*>, 8> kPreviewErrorNames{{
    {Kind::tooLarge, "tooLarge"},
    {Kind::notARegularFile, "notARegularFile"},
    {Kind::notReadableText, "notReadableText"},
    {Kind::invalidRichText, "invalidRichText"},
    {Kind::invalidPDF, "invalidPDF"},
    {Kind::rendererFailed, "rendererFailed"},
    {Kind::rendererTerminated, "rendererTerminated"},
    {Kind::notDownloaded, "notDownloaded"},
}};

}  // namespace

std::string DocumentPreviewError::errorDescription() const {
    switch (m_kind) {
    case Kind::tooLarge:
        // The size is rounded to one decimal in powers of 1000: 8388608 bytes reads 8.4 MB in
        // English.
        return "This text document is larger than the safe in-app preview limit of " +
               QLocale().formattedDataSize(m_byteCount, 1, QLocale::DataSizeSIFormat).toStdString() + ".";
    case Kind::notARegularFile:
        return "This item is not a regular document file.";
    case Kind::notReadableText:
        return "This document does not contain readable text in a supported encoding.";
    case Kind::invalidRichText:
        return "This RTF document is damaged or is not valid rich text.";
    case Kind::invalidPDF:
        return "This PDF is damaged or is not a valid PDF document.";
    case Kind::rendererFailed:
        return "Linux could not render this document safely.";
    case Kind::rendererTerminated:
        return "The isolated document renderer stopped while processing this file.";
    case Kind::notDownloaded:
        return "This file is in the cloud, not on this computer. Tovrin doesn\u2019t download files. Show it in the "
               "file manager to download it, then open it here.";
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return {};
}

const char* caseName(DocumentPreviewError::Kind kind) {
    for (const auto& [k, name] : kPreviewErrorNames)
        if (k == kind) return name;
    return "";
}

std::optional<DocumentPreviewError::Kind> documentPreviewErrorKindFromCaseName(std::string_view name) {
    for (const auto& [k, caseText] : kPreviewErrorNames)
        if (name == caseText) return k;
    return std::nullopt;
}

}  // namespace tovrin
