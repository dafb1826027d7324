#pragma once
// The read-only preview of a loaded text document: the document text view
// fed by the presenter, the host's find matches painted, links handed to the
// host, a saved reading position restored, the character at the top and the
// heading in view reported while the user scrolls, heading anchor requests
// applied once per sequence, and the pictures of Markdown images decoded one
// at a time off the main thread, each applied only while its text is shown.
// Offsets the host gives and gets (matches, reading positions, anchors) are
// of the searched text; one position map turns them into document positions.
//
//   ReadOnlyTextDocumentPreview preview(launcher);
//   preview.onVisibleAnchor = [&](const std::optional<QString>& anchor) { outline.mark(anchor); };
//   preview.update({.document = loaded, .scrollIdentity = path, .documentURL = path, .restoreTopCharacter = 1200});
//
// Main thread.

#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_outline_tracker.h"
#include "Tovrin/documentrendering/document_text_position_map.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_presenter.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/search/search_text_normalizer.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class DocumentTextView;

class ReadOnlyTextDocumentPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double kTargetTopMargin = 8;     // a scrolled-to line lands this far below the top
    static constexpr double kProbeDepthShare = 0.2;   // of the visible height, below the top
    static constexpr double kMaxProbeDepth = 80;
    static constexpr double kEdgeTolerance = 1;

    struct Content {
        LoadedTextDocument document = LoadedTextDocument::plain({});
        double textSize = 13;  // points, for plain and structured text
        // A change scrolls to the top and arms restoreTopCharacter.
        QString scrollIdentity;
        std::optional<std::filesystem::path> documentURL;
        std::optional<DocumentAnchorRequest> anchorRequest;
        std::vector<SearchQuerySourceRange> searchRanges;
        std::optional<SearchQuerySourceRange> activeSearchRange;
        // Brought to the top after the scroll identity changes; 1 and more only.
        std::optional<qsizetype> restoreTopCharacter;
    };

    // The pictures are decoded on the launcher's threads by decode (the
    // oriented decode from the checked descriptor unless given).
    explicit ReadOnlyTextDocumentPreview(TaskLauncher& launcher, MarkdownImages::PictureDecoder decode = {},
                                         QWidget* parent = nullptr);
    ~ReadOnlyTextDocumentPreview() override;

    void update(const Content& content);

    std::function<void(const QUrl&)> onActivateLink;
    std::function<void(const std::string& fragment, bool found)> onAnchorResult;
    std::function<void()> onDisplayed;  // posted after new text was shown
    std::function<void(const std::optional<QString>&)> onVisibleAnchor;
    std::function<void(qsizetype)> onTopCharacter;
    std::function<void(int)> onImagesShown;  // 0 when a pass starts, then each picture shown

    DocumentTextView& textView() const { return *m_view; }
    const DocumentTextPositionMap& positionMap() const { return m_map; }
    const std::vector<DocumentOutlineTracker::AnchorStart>& anchorStarts() const { return m_anchorStarts; }
    // Scrolls so that the characters (searched-text offsets) are at the top.
    void scrollToCharacters(qsizetype location, qsizetype length);

private:
    struct PicturePass;
    struct PictureKey {
        std::shared_ptr<const PicturePass> pass;
        std::size_t index = 0;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
    };

    bool showDocument(const Content& content);
    void afterNewText(const QString& searchedText);
    void paintSearchMatches(const Content& content);
    void applyScrollIdentity(const Content& content);
    void applyAnchorRequest(const Content& content);
    void reportTopCharacter();
    void updateVisibleAnchor();
    void startPicturePass();
    void pictureDecoded(const PictureKey& key, std::optional<QImage> picture);
    void scrollToDocumentPosition(int position);
    qsizetype textOffsetAt(double viewportY) const;

    DocumentTextView* m_view = nullptr;
    DocumentTextPresenter m_presenter;
    DocumentTextPositionMap m_map;
    std::optional<QString> m_appliedScrollIdentity;
    std::optional<qsizetype> m_pendingTopCharacter;
    std::vector<DocumentOutlineTracker::AnchorStart> m_anchorStarts;
    std::optional<std::optional<QString>> m_reportedAnchor;  // absent: never reported
    DocumentJumpSequence m_appliedAnchorRequests;
    MarkdownImages::PictureDecoder m_decode;
    std::shared_ptr<const PicturePass> m_pass;
    int m_picturesShown = 0;
    KeyedTask<PictureKey, std::optional<QImage>> m_pictures;
};

}  // namespace tovrin
