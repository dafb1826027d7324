#pragma once
// What a quick viewer window shows, decided from its session alone: the
// header's elements, the content area's state, where the transport's reads
// and presses go, the document pane's case, what a clicked document link
// does and the transcript panel's body. The window's widgets only read
// these, and `tovrin-dev quickviewer content` prints them.
//
//   const auto state = chooseQuickViewerContent(QuickViewerContentInputs::of(session));
//   if (const auto message = quickViewerContentMessage(state)) view->present(message->title, ...);
//   routeQuickViewerTransport(session.selectedItem());  // audio or video
//
// Pure; main thread for the overloads that read a session.

#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/quickviewer/quick_viewer_session.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <QUrl>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// ---- Header

struct QuickViewerHeader {
    bool showsNavigation = false;  // Previous, Next, their divider and the position: two items or more
    bool previousEnabled = false;
    bool nextEnabled = false;
    std::string symbol;     // by the selected item's kind
    std::string colorRole;  // "accent", "mediaImage", ... "mediaOther"
    std::string title;      // the display name, or "Quick Viewer"
    std::string position;   // "2 of 5"; empty without navigation
    bool transcriptEnabled = false;
    std::string transcriptHelp;  // "Hide Transcript" / "Show Transcript"
    bool revealEnabled = false;

    friend bool operator==(const QuickViewerHeader&, const QuickViewerHeader&) = default;
};

QuickViewerHeader quickViewerHeader(const std::optional<FileItem>& selected, std::size_t selectedIndex,
                                    std::size_t itemCount, bool isTranscriptPresented);
QuickViewerHeader quickViewerHeader(const QuickViewerSession& session);

// The symbol and colour role of a kind ("doc.questionmark", "mediaOther" without an item).
std::string quickViewerKindSymbol(const std::optional<FileItem>& item);
std::string quickViewerKindColorRole(const std::optional<FileItem>& item);

// ---- Content area

enum class QuickViewerContentState {
    closed = 1,       // nothing at all
    nothingToView,
    fileUnavailable,
    retrieving,       // the cloud overlay, retrieving, with a preview
    retrievalFailed,  // the cloud overlay, failed
    package,
    folder,
    image,
    video,
    audio,
    document,
    other,
};
const char* quickViewerContentStateName(QuickViewerContentState state);  // "closed", "nothingToView", ...

struct QuickViewerContentInputs {
    bool isClosed = false;
    std::optional<FileItem> item;
    bool isAvailable = false;  // the item's path was among the session's available paths
    FileAvailabilityState availability;

    static QuickViewerContentInputs of(const QuickViewerSession& session);
};

// The first row that applies, in the order: closed, no item, unavailable,
// retrieving, failed retrieval, package, then the kind.
QuickViewerContentState chooseQuickViewerContent(const QuickViewerContentInputs& inputs);

struct QuickViewerMessage {
    std::string title;
    std::string symbol;
    std::string description;
    friend bool operator==(const QuickViewerMessage&, const QuickViewerMessage&) = default;
};
// The content-unavailable texts of a message state; none for the others.
std::optional<QuickViewerMessage> quickViewerContentMessage(QuickViewerContentState state);

// The transport strip shows for every audio and video item, even while it
// is unavailable or still retrieved.
bool quickViewerShowsTransport(const std::optional<FileItem>& item);

// ---- Transport

enum class QuickViewerTransportRoute { audio = 1, video };
const char* quickViewerTransportRouteName(QuickViewerTransportRoute route);
// Audio for an audio item, video for anything else (also no selection).
QuickViewerTransportRoute routeQuickViewerTransport(const std::optional<FileItem>& item);
double quickViewerSkipSeconds(QuickViewerTransportRoute route);  // 10 for audio, 5 otherwise
// The slider's upper end: the duration, never below 0.1 s.
double quickViewerSliderUpperBound(double duration);

// ---- Document pane

enum class QuickViewerDocumentCase {
    checkingPDF = 1,  // "Loading document…" until the window's PDF check for this URL ends
    lockedPDF,
    webFailed,
    webPreview,
    textPreview,
    textFailed,
    textLoading,  // idle or loading
    noRenderer,   // no safe viewer: the content area's "Preview Not Available"
};
const char* quickViewerDocumentCaseName(QuickViewerDocumentCase documentCase);

struct QuickViewerDocumentInputs {
    std::optional<std::filesystem::path> url;
    std::optional<DocumentRenderer> renderer;
    QuickViewerSession::DocumentState::Kind documentState = QuickViewerSession::DocumentState::Kind::idle;
    std::optional<std::filesystem::path> checkedPDF;
    std::optional<std::filesystem::path> lockedPDF;
    bool hasWebFailure = false;
};
QuickViewerDocumentCase chooseQuickViewerDocumentCase(const QuickViewerDocumentInputs& inputs);

inline constexpr char kQuickViewerLockedPDFTitle[] = "This PDF is password-protected";
inline constexpr char kQuickViewerLockedPDFDescription[] =
    "Open it in a PDF app to enter the password. Tovrin doesn\u2019t unlock documents.";
inline constexpr char kQuickViewerDocumentFailedTitle[] = "Document Preview Failed";

// ---- Links in a document

enum class QuickViewerLinkStep { nothing = 1, reveal, openExternally };
struct QuickViewerLinkDecision {
    QuickViewerLinkStep step = QuickViewerLinkStep::nothing;
    QUrl target;  // reveal: a file URL; openExternally: the link as clicked
    friend bool operator==(const QuickViewerLinkDecision&, const QuickViewerLinkDecision&) = default;
};
// The document link policy's answer, narrowed: a local target is revealed
// in the file manager, never opened here; only what the policy classifies
// as an external web or mail link goes to the desktop's default handler
// (which would run whatever a scheme is registered to); everything else,
// and links within the document, do nothing here.
QuickViewerLinkDecision quickViewerLinkDecision(const QUrl& link, const std::filesystem::path& document);

// ---- Transcript panel

enum class QuickViewerTranscriptBody { loading = 1, noTranscript, failed, rows };
const char* quickViewerTranscriptBodyName(QuickViewerTranscriptBody body);
QuickViewerTranscriptBody chooseQuickViewerTranscriptBody(const QuickViewerSession::TranscriptState& state);

struct QuickViewerPartialNotice {
    std::string sentence;   // "Tovrin transcribed through 06:30 of 10:00. The remaining audio could not be completed."
    std::string errorCode;  // "Error code: TVR-TRN-0003"
    friend bool operator==(const QuickViewerPartialNotice&, const QuickViewerPartialNotice&) = default;
};
inline constexpr char kQuickViewerDefaultTranscriptFailureCode[] = "TVR-TRN-0003";
// Only for a partial completion; a document without a completion record is complete.
std::optional<QuickViewerPartialNotice> quickViewerPartialNotice(const TranscriptDocument& document);

}  // namespace tovrin
