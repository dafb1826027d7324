/*
 * Shows two switches and reports the user's choice through callbacks, without closing itself. Each
 * switch change runs syncEnabled, which allows Enable only while at least one is on. Cancel,
 * Escape and a window close all end in the cancel callback, and Enable passes both switch values
 * to its own. The overridden done swallows any attempt to close until closeByPresenter sets
 * m_closing, so the owner must call that method to take the sheet down.
 */
#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"

#include "Tovrin/design/design.h"
#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

FolderIntelligenceSelectionSheet::FolderIntelligenceSelectionSheet(std::filesystem::path directory,
                                                                   EnableAction onEnable,
                                                                   std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), m_directory(std::move(directory)), m_onEnable(std::move(onEnable)),
      m_onCancel(std::move(onCancel)) {
    setAutomationIdentifier(this, kIdentifier);
    // Window modality blocks the parent window only, and it has to be set before the sheet is
    // shown to take effect.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::title));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    const QString vocabularyTitle = QString::fromUtf8(TovrinFolderIntelligenceVocabulary::title);
    auto* title = new QLabel(tr("Enable %1").arg(vocabularyTitle));
    title->setTextFormat(Qt::PlainText);
    tovrinFont(title, TovrinTypographyRole::windowTitle, QFont::DemiBold);
    column->addWidget(title);
    auto* introduction = new QLabel(
        tr("Choose what Tovrin should process in \u201C%1\u201D. Each option is independent and can be changed later.")
            .arg(QString::fromStdString(directoryRowFolderName(m_directory.string()))));
    // The folder name comes from the file system. As plain text, a name such as <b>clips</b>
    // appears literally instead of being read as markup.
    introduction->setTextFormat(Qt::PlainText);
    introduction->setWordWrap(true);
    tovrinForeground(introduction, TovrinColorRole::secondaryText);
    column->addWidget(introduction);

    // An option: its symbol, title and wrapping description, its switch at the trailing edge, on a card.
    const auto option = [column](const char* symbol, const char* optionTitle, const char* description) {
        // The lambda adds the finished card to column and hands back only its switch, the one part
        // the sheet needs later. Calls therefore set the order of the cards from top to bottom.
        auto* card = new QWidget;
        tovrinCardBackground(card, false);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(10);
        auto* image = new TovrinSymbolLabel(symbol, TovrinColorRole::accent, QSize(18, 18));
        // A fixed width wider than the 18-pixel symbol starts the text of both cards at the same
        // position, whatever the shape of the symbol.
        image->setFixedWidth(22);
        image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        line->addWidget(image, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* heading = new QLabel(QString::fromUtf8(optionTitle));
        heading->setTextFormat(Qt::PlainText);
        tovrinFont(heading, TovrinTypographyRole::sectionHeading);
        auto* body = new QLabel(QString::fromUtf8(description));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        tovrinFont(body, TovrinTypographyRole::metadata);
        tovrinForeground(body, TovrinColorRole::secondaryText);
        texts->addWidget(heading);
        texts->addWidget(body);
        line->addLayout(texts, 1);
        auto* toggle = new SwitchToggle(QString());
        // The switch carries no text, so it borrows the option's title as its accessible name.
        toggle->setAccessibleName(QString::fromUtf8(optionTitle));
        line->addWidget(toggle, 0, Qt::AlignTop);
        column->addWidget(card);
        return toggle;
    };
    m_transcription = option("waveform.and.mic", TovrinFolderIntelligenceVocabulary::transcription,
                             "Transcribe audio and video, save transcripts beside the media, and enable timestamp and "
                             "Related search.");
    m_visualSearch = option("photo.on.rectangle.angled", TovrinFolderIntelligenceVocabulary::visualSearch,
                            "Analyze supported images and representative video thumbnails locally for text search, "
                            "reference-image search, and Find Visually Similar.");
    setAutomationIdentifier(m_transcription, "settings.transcription.capability-sheet.transcription");
    setAutomationIdentifier(m_visualSearch, "settings.transcription.capability-sheet.visual-search");

    auto* footnote = new QLabel(tr("Processing stays on this computer. Visual Search data can be rebuilt; transcripts "
                                   "are saved beside their media."));
    footnote->setWordWrap(true);
    tovrinFont(footnote, TovrinTypographyRole::metadata);
    tovrinForeground(footnote, TovrinColorRole::secondaryText);
    column->addWidget(footnote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    // With auto-default off, Cancel does not take over the default role when it has focus, so
    // Enter stays with Enable.
    m_cancel->setAutoDefault(false);
    setAutomationIdentifier(m_cancel, "settings.transcription.capability-sheet.cancel");
    m_enable = new QPushButton(tr("Enable Intelligence"));
    m_enable->setDefault(true);
    setAutomationIdentifier(m_enable, "settings.transcription.capability-sheet.enable");
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_enable);
    column->addLayout(buttons);

    // Both switches share one slot that reads the two states itself, so the signal's own value is
    // not needed.
    connect(m_transcription, &QAbstractButton::toggled, this, &FolderIntelligenceSelectionSheet::syncEnabled);
    connect(m_visualSearch, &QAbstractButton::toggled, this, &FolderIntelligenceSelectionSheet::syncEnabled);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Only the callback runs here. The sheet stays open until its presenter calls
        // closeByPresenter, and without a callback the button does nothing.
        if (m_onCancel) m_onCancel();
    });
    connect(m_enable, &QPushButton::clicked, this, [this] {
        // Both values are read at the moment of the click, so the callback gets what the switches
        // show then.
        const bool transcription = m_transcription->isChecked(), visualSearch = m_visualSearch->isChecked();
        // Never two false values, even if a click lands before the button is disabled.
        if (!m_onEnable || !(transcription || visualSearch)) return;
        m_onEnable(transcription, visualSearch);
    });
    // Creating the switches emits no toggled signal, so this call sets the first state: both off,
    // Enable disabled.
    syncEnabled();
}

void FolderIntelligenceSelectionSheet::syncEnabled() {
    m_enable->setEnabled(m_transcription->isChecked() || m_visualSearch->isChecked());
}

void FolderIntelligenceSelectionSheet::closeByPresenter() {
    // The flag stays set, so later calls to done also pass through to QDialog.
    m_closing = true;
    // The qualified call skips the override below. The result is Rejected even after a successful
    // Enable, so the outcome must be taken from the callbacks and not from result() or the
    // accepted signal.
    QDialog::done(QDialog::Rejected);
}

// QDialog::reject is deliberately not called, as it would go on to close the sheet.
void FolderIntelligenceSelectionSheet::reject() {
    // Escape and a window-manager close: the presenter decides.
    if (m_onCancel) m_onCancel();
}

// accept() also arrives here through QDialog, so it cannot close the sheet early either; the
// result is simply dropped.
void FolderIntelligenceSelectionSheet::done(int result) {
    if (m_closing) QDialog::done(result);
}

}  // namespace tovrin
