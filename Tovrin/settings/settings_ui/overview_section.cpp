/*
 * Builds a grid of four figure tiles and a folded table of three detail rows once, then rewrites
 * only their text and the spinner's state. The constructor lays out the widgets from two constant
 * tables and stores the value labels by table index; sync() writes the computed figures back
 * through the same indexes, so the order of the tables and the order of the strings must agree.
 * Two sources lead to sync(): changes of four model properties, and the embedding service's
 * backfill signal, which also decides whether the coverage tile spins.
 */
#include "Tovrin/settings/settings_ui/overview_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/search_index_settings.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/layout_pieces.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// The key ends up in two automation identifiers: "files" gives
// settings.transcription.overview.files for the card and
// settings.transcription.overview.files.value for its number. Renaming a key renames both.
struct TileSpec {
    const char* key;
    const char* title;
    const char* symbol;
    const char* tooltip;
};

// The order is a contract. sync() fills positions 0 to 3 as folders, files, duration and coverage,
// and the constructor picks out index 3 for the spinner and the alternative tooltip, so moving the
// coverage entry means changing both places.
constexpr std::array<TileSpec, 4> kTiles{{
    {"folders", "Intelligence Folders", "folder.badge.gearshape",
     "Folders with Transcription, Visual Search, or both turned on"},
    {"files", "Transcribed Files", "doc.text", "The number of media files represented in the transcript search index"},
    {"duration", "Indexed Duration", "clock", "The combined duration of all media represented in the transcript index"},
    {"coverage", "Related Search Coverage", "brain", "The percentage of indexed segments prepared for Related results"},
}};

// Same contract with the second array in sync(). These keys share the identifier pattern of the
// tile cards, so a key must not repeat one from kTiles.
constexpr std::array<std::pair<const char*, const char*>, 3> kDetailRows{{
    {"segments", "Transcript segments"},
    {"index", "Transcript index"},
    {"databases", "Intelligence databases"},
}};

}  // namespace

// The service is held as a plain reference and has to outlive the section; the model is held
// through a QPointer, which sync() checks before reading.
OverviewSection::OverviewSection(DurableTranscriptEmbeddingService& embeddings, TranscriptionAdminModel& model,
                                 QWidget* parent)
    : QWidget(parent), m_embeddings(embeddings), m_model(&model) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(tr("Overview"));
    tovrinFont(heading, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    column->addWidget(heading);

    auto* grid = new QWidget;
    auto* flow = new TovrinFlowLayout(grid, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < kTiles.size(); ++i) {
        const TileSpec& spec = kTiles[i];
        auto* tile = new Card(/*prominent=*/false);
        setAutomationIdentifier(tile, QStringLiteral("settings.transcription.overview.%1").arg(QLatin1String(spec.key)));
        tile->setMinimumWidth(125);
        tile->setMaximumWidth(200);
        tile->setFixedWidth(160);
        // Decided once, here: sync() does not touch tooltips, so the coverage help stays as chosen
        // for as long as the section lives.
        const bool coverageWithoutModel = i == 3 && !model.hasSemanticModel();
        tile->setToolTip(QString::fromUtf8(coverageWithoutModel ? kCoverageWithoutModelHelp : spec.tooltip));
        auto* stack = tile->contentLayout();
        stack->setContentsMargins(12, 12, 12, 12);
        stack->setSpacing(6);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(new TovrinSymbolLabel(spec.symbol, TovrinColorRole::accent, QSize(14, 14)), 0, Qt::AlignVCenter);
        auto* title = settingsTextLabel(QString::fromUtf8(spec.title), TovrinTypographyRole::caption,
                                        TovrinColorRole::secondaryText);
        tovrinFont(title, TovrinTypographyRole::caption, QFont::DemiBold);
        header->addWidget(title, 1);
        stack->addLayout(header);
        auto* valueLine = new QHBoxLayout;
        valueLine->setSpacing(8);
        auto* value = new QLabel;
        // Plain text keeps a figure from ever being read as markup.
        value->setTextFormat(Qt::PlainText);
        tovrinFont(value, TovrinTypographyRole::prominentNumericReadout);
        setAutomationIdentifier(value, QStringLiteral("settings.transcription.overview.%1.value").arg(QLatin1String(spec.key)));
        valueLine->addWidget(value, 0, Qt::AlignVCenter);
        m_tileValues[i] = value;
        // Only the coverage tile has a spinner. sync() uses m_spinner without a null check, so
        // this pass of the loop must have run before the first sync().
        if (i == 3) {
            m_spinner = new ActivitySpinner(nullptr, 14);
            setAutomationIdentifier(m_spinner, "settings.transcription.overview.coverage.progress");
            valueLine->addWidget(m_spinner, 0, Qt::AlignVCenter);
        }
        valueLine->addStretch(1);
        stack->addLayout(valueLine);
        flow->addWidget(tile);
    }
    column->addWidget(grid);

    auto* body = new QWidget;
    auto* rows = new QGridLayout(body);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(5);
    for (std::size_t i = 0; i < kDetailRows.size(); ++i) {
        auto* label = settingsTextLabel(QString::fromUtf8(kDetailRows[i].second), TovrinTypographyRole::metadata,
                                        TovrinColorRole::secondaryText);
        label->setWordWrap(false);
        rows->addWidget(label, static_cast<int>(i), 0);
        auto* value = settingsTextLabel(QString(), TovrinTypographyRole::metadata);
        value->setWordWrap(false);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setAutomationIdentifier(value,
                                QStringLiteral("settings.transcription.overview.%1").arg(QLatin1String(kDetailRows[i].first)));
        rows->addWidget(value, static_cast<int>(i), 1);
        m_detailValues[i] = value;
    }
    // Column 2 holds nothing and takes all the spare width, which keeps labels and values packed
    // together on the left.
    rows->setColumnStretch(2, 1);
    m_details = new CollapsibleSection(tr("Index and storage details"), body, /*expanded=*/false);
    m_details->setAnimated(false);
    setAutomationIdentifier(m_details, "settings.transcription.overview.details");
    m_details->setToolTip(tr("Technical counts and rebuildable on-device database storage"));
    tovrinFont(m_details->toggle(), TovrinTypographyRole::metadata);
    column->addWidget(m_details);

    connect(&model, &ObservableObject::changed, this, [this](PropertyId id) {
        using M = TranscriptionAdminModel;
        // Other property changes are ignored. A figure that comes to depend on another property
        // needs its key added here, or its label goes stale.
        if (id == M::statisticsKey || id == M::directoriesKey || id == M::databaseSizeBytesKey ||
            id == M::intelligenceStorageBytesKey)
            sync();
    });
    connect(&embeddings, &DurableTranscriptEmbeddingService::isBackfillingChanged, this,
            &OverviewSection::sync);
    // The value labels start empty and the spinner has no state yet, so the first pass is made by
    // hand.
    sync();
}

void OverviewSection::sync() {
    // Once the model is destroyed the last figures stay on screen; the spinner is left as it was
    // too, since the return comes before it.
    if (!m_model) return;
    const OverviewFigures figures = overviewFigures(*m_model);
    // Pointers into the local figures object, which spare copying the strings; they hold only
    // until this function returns.
    const std::array<const std::string*, 4> tiles{&figures.intelligenceFolders, &figures.transcribedFiles,
                                                  &figures.indexedDuration, &figures.relatedSearchCoverage};
    for (std::size_t i = 0; i < tiles.size(); ++i) m_tileValues[i]->setText(QString::fromStdString(*tiles[i]));
    const std::array<const std::string*, 3> details{&figures.transcriptSegments, &figures.transcriptIndex,
                                                    &figures.intelligenceDatabases};
    for (std::size_t i = 0; i < details.size(); ++i) m_detailValues[i]->setText(QString::fromStdString(*details[i]));
    // This comes from the service rather than the figures, which is why its signal is connected
    // separately from the model's.
    const bool backfilling = m_embeddings.isBackfilling();
    m_spinner->setVisible(backfilling);
    m_spinner->setSpinning(backfilling);
}

}  // namespace tovrin
