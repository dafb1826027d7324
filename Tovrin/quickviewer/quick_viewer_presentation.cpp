/*
 * Maps a session's state to plain values through free functions that keep nothing between calls.
 * The choose and route functions pick an enumerator by testing conditions in a fixed order, and
 * companion functions turn that enumerator into a name, a message or a number. The overloads that
 * take a session only gather its values and pass them on, so the decisions themselves can be run
 * on hand-made inputs.
 */
#include "Tovrin/quickviewer/quick_viewer_presentation.h"

#include "Tovrin/documentrendering/document_link_policy.h"
#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

// No item and a kind without its own case give the same symbol; quickViewerKindColorRole() pairs
// them in the same way, and the two switches have to stay in step.
std::string quickViewerKindSymbol(const std::optional<FileItem>& item) {
    if (!item) return "doc.questionmark";
    switch (item->mediaKind) {
    case MediaKind::folder: return "folder";
    case MediaKind::image: return "photo";
    case MediaKind::video: return "play.rectangle";
    case MediaKind::audio: return "waveform";
    case MediaKind::document: return "doc.text";
    default: return "doc.questionmark";
    }
}

std::string quickViewerKindColorRole(const std::optional<FileItem>& item) {
    if (!item) return "mediaOther";
    switch (item->mediaKind) {
    case MediaKind::folder: return "accent";
    case MediaKind::image: return "mediaImage";
    case MediaKind::video: return "mediaVideo";
    case MediaKind::audio: return "mediaAudio";
    case MediaKind::document: return "mediaDocument";
    default: return "mediaOther";
    }
}

// The index counts from zero and the position from one: index 1 of 5 items gives "2 of 5" with
// both directions enabled, index 4 gives "5 of 5" with only Previous. With fewer than two items
// the navigation fields keep their defaults, so the index is not read at all.
QuickViewerHeader quickViewerHeader(const std::optional<FileItem>& selected, std::size_t selectedIndex,
                                    std::size_t itemCount, bool isTranscriptPresented) {
    QuickViewerHeader header;
    header.showsNavigation = itemCount >= 2;
    if (header.showsNavigation) {
        header.previousEnabled = selectedIndex >= 1;
        header.nextEnabled = selectedIndex + 1 < itemCount;
        header.position = std::to_string(selectedIndex + 1) + " of " + std::to_string(itemCount);
    }
    header.symbol = quickViewerKindSymbol(selected);
    header.colorRole = quickViewerKindColorRole(selected);
    header.title = selected ? selected->displayName : "Quick Viewer";
    header.transcriptEnabled = selected && selected->hasTranscript;
    header.transcriptHelp = isTranscriptPresented ? "Hide Transcript" : "Show Transcript";
    // Reveal needs nothing but a selection, so it stays enabled for an item whose file is
    // unavailable.
    header.revealEnabled = selected.has_value();
    return header;
}

QuickViewerHeader quickViewerHeader(const QuickViewerSession& session) {
    return quickViewerHeader(session.selectedItem(), session.selectedIndex(), session.items().size(),
                             session.isTranscriptPresented());
}

const char* quickViewerContentStateName(QuickViewerContentState state) {
    switch (state) {
    case QuickViewerContentState::closed: return "closed";
    case QuickViewerContentState::nothingToView: return "nothingToView";
    case QuickViewerContentState::fileUnavailable: return "fileUnavailable";
    case QuickViewerContentState::retrieving: return "retrieving";
    case QuickViewerContentState::retrievalFailed: return "retrievalFailed";
    case QuickViewerContentState::package: return "package";
    case QuickViewerContentState::folder: return "folder";
    case QuickViewerContentState::image: return "image";
    case QuickViewerContentState::video: return "video";
    case QuickViewerContentState::audio: return "audio";
    case QuickViewerContentState::document: return "document";
    case QuickViewerContentState::other: return "other";
    }
    // Reached only by a value outside the enumerators, such as 0, since they start at 1. The
    // switch has no default, which lets a compiler warn when a new state lacks a name.
    return "other";
}

// The braces fill the struct by position, so the order here must follow the order of its members.
QuickViewerContentInputs QuickViewerContentInputs::of(const QuickViewerSession& session) {
    return {session.isClosed(), session.selectedItem(), session.isSelectedItemAvailable(),
            session.selectedItemAvailability()};
}

// The order of the tests is the rule. An unavailable path wins over a running retrieval, and both
// win over the kind, so a video being retrieved gives retrieving and not video. An availability
// other than retrieving or unavailable, cloud-only for instance, falls through to the package and
// kind tests.
QuickViewerContentState chooseQuickViewerContent(const QuickViewerContentInputs& inputs) {
    using enum QuickViewerContentState;
    if (inputs.isClosed) return closed;
    if (!inputs.item) return nothingToView;
    if (!inputs.isAvailable) return fileUnavailable;
    if (inputs.availability.kind == FileAvailabilityState::Kind::retrieving) return retrieving;
    if (inputs.availability.kind == FileAvailabilityState::Kind::unavailable) return retrievalFailed;
    // Tested before the kind, so a package is not presented as whatever its media kind says.
    if (inputs.item->isFilePackage) return package;
    switch (inputs.item->mediaKind) {
    case MediaKind::folder: return folder;
    case MediaKind::image: return image;
    case MediaKind::video: return video;
    case MediaKind::audio: return audio;
    case MediaKind::document: return document;
    default: return other;
    }
}

std::optional<QuickViewerMessage> quickViewerContentMessage(QuickViewerContentState state) {
    switch (state) {
    case QuickViewerContentState::nothingToView:
        return QuickViewerMessage{"Nothing to View", "doc.questionmark",
                                  "The external open request did not contain a file."};
    case QuickViewerContentState::fileUnavailable:
        return QuickViewerMessage{"File Unavailable", "questionmark.folder",
                                  "The requested file may have moved, been renamed, or become unavailable."};
    case QuickViewerContentState::package:
        return QuickViewerMessage{"Package Preview Not Available", "shippingbox",
                                  "Tovrin will not browse inside this file package. Show it in the file manager to "
                                  "continue."};
    case QuickViewerContentState::folder:
        return QuickViewerMessage{"Folder Ready in the File Manager", "folder",
                                  "This independent Quick Viewer does not replace an open Tovrin browser. Show the "
                                  "folder in the file manager to continue."};
    case QuickViewerContentState::other:
        return QuickViewerMessage{"Preview Not Available", "doc.questionmark",
                                  "Tovrin does not have a safe viewer for this file type."};
    // Closed, the two retrieval states and the four media kinds have no text here; the caller must
    // be ready for an empty result.
    default: return std::nullopt;
    }
}

bool quickViewerShowsTransport(const std::optional<FileItem>& item) {
    return item && (item->mediaKind == MediaKind::audio || item->mediaKind == MediaKind::video);
}

const char* quickViewerTransportRouteName(QuickViewerTransportRoute route) {
    return route == QuickViewerTransportRoute::audio ? "audio" : "video";
}

QuickViewerTransportRoute routeQuickViewerTransport(const std::optional<FileItem>& item) {
    return item && item->mediaKind == MediaKind::audio ? QuickViewerTransportRoute::audio
                                                       : QuickViewerTransportRoute::video;
}

double quickViewerSkipSeconds(QuickViewerTransportRoute route) {
    return route == QuickViewerTransportRoute::audio ? 10 : 5;
}

// The finite test has to come first: std::max(NaN, 0.1) returns its first argument, NaN, and
// infinity would pass as well. So 42.5 stays 42.5, while 0, -1 and NaN all give 0.1.
double quickViewerSliderUpperBound(double duration) {
    return std::isfinite(duration) ? std::max(duration, 0.1) : 0.1;
}

const char* quickViewerDocumentCaseName(QuickViewerDocumentCase documentCase) {
    switch (documentCase) {
    case QuickViewerDocumentCase::checkingPDF: return "checkingPDF";
    case QuickViewerDocumentCase::lockedPDF: return "lockedPDF";
    case QuickViewerDocumentCase::webFailed: return "webFailed";
    case QuickViewerDocumentCase::webPreview: return "webPreview";
    case QuickViewerDocumentCase::textPreview: return "textPreview";
    case QuickViewerDocumentCase::textFailed: return "textFailed";
    case QuickViewerDocumentCase::textLoading: return "textLoading";
    case QuickViewerDocumentCase::noRenderer: return "noRenderer";
    }
    return "noRenderer";
}

// The isolated web renderer is decided by the PDF check and the web failure, every other renderer
// by the session's load state; neither branch looks at the other's inputs.
QuickViewerDocumentCase chooseQuickViewerDocumentCase(const QuickViewerDocumentInputs& inputs) {
    using enum QuickViewerDocumentCase;
    // The session starts no load without a renderer: "Loading document…" would stay for ever.
    if (!inputs.renderer || !inputs.url) return noRenderer;
    if (*inputs.renderer == DocumentRenderer::isolatedWeb) {
        // Both results are compared with the current URL, so an answer for the previously shown
        // document counts as no answer. The URL is known to be set here, which makes an empty
        // checkedPDF unequal to it. The check applies to whatever this renderer shows, PDF or not,
        // so checkedPDF must be set for each document before its preview can appear.
        if (inputs.checkedPDF != inputs.url) return checkingPDF;
        if (inputs.lockedPDF == inputs.url) return lockedPDF;
        if (inputs.hasWebFailure) return webFailed;
        return webPreview;
    }
    switch (inputs.documentState) {
    case QuickViewerSession::DocumentState::Kind::loaded: return textPreview;
    case QuickViewerSession::DocumentState::Kind::failed: return textFailed;
    default: return textLoading;
    }
}

// Two of the policy's answers, opening in Tovrin and revealing, end in the same reveal step. An
// answer that matches none of the three tests returns the default decision: nothing, with an empty
// target.
QuickViewerLinkDecision quickViewerLinkDecision(const QUrl& link, const std::filesystem::path& document) {
    const DocumentLinkPolicy::Action action = DocumentLinkPolicy::action(link, document);
    // fromLocalFile takes the text as a path and not as a URL, so a "#" or "?" in a file name
    // stays part of the name.
    const auto fileURL = [](const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    };
    if (const auto* open = std::get_if<DocumentLinkPolicy::OpenInTovrin>(&action))
        return {QuickViewerLinkStep::reveal, fileURL(open->target)};
    if (const auto* reveal = std::get_if<DocumentLinkPolicy::RevealInFileManager>(&action))
        return {QuickViewerLinkStep::reveal, fileURL(reveal->target)};
    if (const auto* external = std::get_if<DocumentLinkPolicy::OpenExternally>(&action))
        return {QuickViewerLinkStep::openExternally, external->target};
    return {};
}

const char* quickViewerTranscriptBodyName(QuickViewerTranscriptBody body) {
    switch (body) {
    case QuickViewerTranscriptBody::loading: return "loading";
    case QuickViewerTranscriptBody::noTranscript: return "noTranscript";
    case QuickViewerTranscriptBody::failed: return "failed";
    case QuickViewerTranscriptBody::rows: return "rows";
    }
    return "noTranscript";
}

QuickViewerTranscriptBody chooseQuickViewerTranscriptBody(const QuickViewerSession::TranscriptState& state) {
    using Kind = QuickViewerSession::TranscriptState::Kind;
    switch (state.kind) {
    case Kind::loading: return QuickViewerTranscriptBody::loading;
    case Kind::failed: return QuickViewerTranscriptBody::failed;
    case Kind::available:
        // Available without a document counts as no transcript, so a caller that gets rows can
        // rely on the document being there.
        return state.document ? QuickViewerTranscriptBody::rows : QuickViewerTranscriptBody::noTranscript;
    case Kind::unavailable: break;
    }
    return QuickViewerTranscriptBody::noTranscript;
}

// Reads the effective completion, not a stored record, so a document without a record takes the
// early return. A partial completion that carries no failure code shows the default one.
std::optional<QuickViewerPartialNotice> quickViewerPartialNotice(const TranscriptDocument& document) {
    const TranscriptCompletion completion = document.effectiveCompletion();
    if (completion.state != TranscriptCompletion::State::partial) return std::nullopt;
    return QuickViewerPartialNotice{
        "Tovrin transcribed through " + MomentCitation::timestamp(completion.finalizedThroughSeconds) + " of " +
            MomentCitation::timestamp(document.durationSeconds) + ". The remaining audio could not be completed.",
        "Error code: " + completion.failureCode.value_or(kQuickViewerDefaultTranscriptFailureCode)};
}

}  // namespace tovrin
