/*
 * Decides what the badge shows for an item and paints it. configure asks folderIntelligenceBadge
 * first; if that gives nothing, the item's transcript flags choose the symbol and visibility.
 * Either way the result is stored as an uncoloured image, a background and a width, and paintEvent
 * combines them. The tint is applied at paint time, so apply can change it without rebuilding the
 * image.
 */
#include "Tovrin/transcriptviews/transcript_badge_view.h"

#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

TovrinDesignContext initialContext() {
    TovrinDesignContext context;
    context.colorScheme = TovrinColorScheme::light;
    context.contrast = TovrinColorSchemeContrast::standard;
    return context;
}

}  // namespace

// Starts hidden with the quote symbol and the single width, so size and image are usable before
// the first configure. The background colour is not set here; configure chooses it.
TranscriptBadgeView::TranscriptBadgeView(double pointSize, double cornerRadius, double singleWidth, QWidget* parent)
    : QWidget(parent),
      m_designSnapshot(AppKitDesignSnapshot::capture(initialContext())),
      m_singleWidth(singleWidth),
      m_pointSize(pointSize),
      m_cornerRadius(cornerRadius),
      m_widthConstant(singleWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSymbol("text.quote", QStringLiteral("Has transcript"));
    apply(m_designSnapshot);
    setVisible(false);
    setWidthConstant(singleWidth);
}

void TranscriptBadgeView::apply(const AppKitDesignSnapshot& snapshot) {
    m_designSnapshot = snapshot;
    m_contentTint = m_designSnapshot.color(TovrinColorRole::badgeForeground);
    update();
}

// Files, and folders with both features off, give none, which sends configure to its transcript
// branch. Transcription is pushed first, so with both features on the quote stands left of the
// eye.
std::optional<FolderIntelligenceBadge> TranscriptBadgeView::folderIntelligenceBadge(const FileItem& item) {
    if (!item.isDirectory) return std::nullopt;
    const bool transcription = item.isTranscriptionEnabledDirectory;
    const bool visual = item.isVisualSearchEnabledDirectory;
    if (!transcription && !visual) return std::nullopt;
    FolderIntelligenceBadge badge;
    if (transcription) badge.symbolNames.push_back("text.quote");
    if (visual) badge.symbolNames.push_back("eye");
    badge.text = std::string(TovrinFolderIntelligenceVocabulary::transcription) + " " + (transcription ? "on" : "off") +
                 " \u00b7 " + TovrinFolderIntelligenceVocabulary::visualSearch + " " + (visual ? "on" : "off");
    return badge;
}

std::optional<SymbolImage> TranscriptBadgeView::composedSymbolImage(const SymbolConfiguration& configuration,
                                                                    const std::vector<std::string>& symbolNames,
                                                                    const QString& accessibilityDescription,
                                                                    double spacing) {
    std::vector<SymbolImage> images;
    for (const auto& name : symbolNames)
        if (auto image = loadSymbolImage(name, configuration)) images.push_back(std::move(*image));
    // A missing symbol drops the whole image instead of showing a part of it that would misstate
    // which features are on. The second test catches an empty name list, where both counts are 0.
    if (images.size() < symbolNames.size() || images.empty()) return std::nullopt;
    if (images.size() == 1) {
        SymbolImage only = std::move(images.front());
        only.accessibilityDescription = accessibilityDescription;
        return only;
    }
    const double ratio = images.front().image.devicePixelRatio();
    // Gaps lie between symbols, so there is one fewer than there are images. Two 11-point symbols
    // with a gap of 3.85 make 25.85 points, which at a ratio of 2 rounds up to 52 pixels.
    double width = spacing * double(images.size() - 1), height = 0;
    for (const auto& symbol : images) {
        width += symbol.image.deviceIndependentSize().width();
        height = std::max(height, symbol.image.deviceIndependentSize().height());
    }
    QImage composed(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)), QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    // Set before the painter opens, so the positions below are in points and not pixels.
    composed.setDevicePixelRatio(ratio);
    {
        QPainter painter(&composed);
        double x = 0;
        for (const auto& symbol : images) {
            const QSizeF size = symbol.image.deviceIndependentSize();
            painter.drawImage(QPointF(x, (height - size.height()) / 2), symbol.image);
            x += size.width() + spacing;
        }
    }
    return SymbolImage{std::move(composed), accessibilityDescription, true};
}

// Sets visibility, width, colours and texts in both branches, because the same badge may have
// shown a folder before and a file now.
void TranscriptBadgeView::configure(const FileItem& item) {
    if (const auto badge = folderIntelligenceBadge(item)) {
        setVisible(true);
        const QString text = QString::fromStdString(badge->text);
        m_image = composedSymbolImage({m_pointSize, true}, badge->symbolNames, text, m_pointSize * 0.35);
        // One symbol keeps the normal width and two get 1.75 times it: 24 becomes 42, and 18
        // becomes 31.5, which setWidthConstant rounds to 32.
        setWidthConstant(badge->symbolNames.size() < 2 ? m_singleWidth : m_singleWidth * 1.75);
        m_background = withOpacity(m_designSnapshot.color(TovrinColorRole::accent), 0.85);
        setToolTip(text);
        setAccessibleName(text);
    } else {
        // The symbol and texts below are prepared even when the badge stays hidden.
        setVisible(item.hasTranscript);
        setWidthConstant(m_singleWidth);
        m_background = m_designSnapshot.color(TovrinColorRole::badgeScrim);
        if (item.hasPartialTranscript) {
            setSymbol("text.badge.exclamationmark", QStringLiteral("Partial transcript"));
            setToolTip(QStringLiteral("Partial transcript"));
        } else {
            setSymbol("text.quote", QStringLiteral("Has transcript"));
            setToolTip(QStringLiteral("Transcribed"));
        }
        // Clears the name a folder may have left, and lets the description carry the meaning.
        setAccessibleName(QString());
        setAccessibleDescription(m_image ? m_image->accessibilityDescription : QString());
    }
    update();
}

// With an unknown name m_image becomes empty, the description is dropped and paintEvent draws the
// background alone.
void TranscriptBadgeView::setSymbol(const char* name, const QString& description) {
    m_image = loadSymbolImage(name, {m_pointSize, true});
    if (m_image) m_image->accessibilityDescription = description;
}

// The unrounded value is stored first because sizeHint reads it when the layout asks again.
void TranscriptBadgeView::setWidthConstant(double width) {
    m_widthConstant = width;
    setFixedWidth(int(std::lround(width)));
    updateGeometry();
}

QSize TranscriptBadgeView::sizeHint() const {
    return {int(std::lround(m_widthConstant)), int(std::lround(m_singleWidth * 0.75))};
}

void TranscriptBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillShape(painter, TovrinShape::roundedRectangle(m_cornerRadius), QRectF(rect()), m_background);
    if (!m_image) return;
    // Tinting makes a copy, so m_image stays black and can take another tint at the next paint.
    const QImage shown = m_image->isTemplate ? tinted(m_image->image, m_contentTint) : m_image->image;
    const QSizeF size = shown.deviceIndependentSize();
    // Centred by logical size: a 26-point image in a 42-point pill starts at x = 8. An image wider
    // than the badge would start at a negative x and be cut evenly on both sides.
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), shown);
}

}  // namespace tovrin
