#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"

#include "Tovrin/design/design.h"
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
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::title));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = new QLabel(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::title));
    tovrinFont(title, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    column->addWidget(title);
    auto* path = new QLabel(QString::fromStdString(m_directory.string()));
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    tovrinFont(path, TovrinTypographyRole::metadata);
    tovrinForeground(path, TovrinColorRole::secondaryText);
    column->addWidget(path);

    m_transcription = new SwitchToggle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::transcription));
    setAutomationIdentifier(m_transcription, "settings.transcription.capability-sheet.transcription");
    m_visualSearch = new SwitchToggle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::visualSearch));
    setAutomationIdentifier(m_visualSearch, "settings.transcription.capability-sheet.visual-search");
    column->addWidget(m_transcription);
    column->addWidget(m_visualSearch);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    m_cancel->setAutoDefault(false);
    setAutomationIdentifier(m_cancel, "settings.transcription.capability-sheet.cancel");
    m_enable = new QPushButton(tr("Enable Intelligence"));
    m_enable->setDefault(true);
    setAutomationIdentifier(m_enable, "settings.transcription.capability-sheet.enable");
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_enable);
    column->addLayout(buttons);

    connect(m_transcription, &QAbstractButton::toggled, this, &FolderIntelligenceSelectionSheet::syncEnabled);
    connect(m_visualSearch, &QAbstractButton::toggled, this, &FolderIntelligenceSelectionSheet::syncEnabled);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) m_onCancel();
    });
    connect(m_enable, &QPushButton::clicked, this, [this] {
        if (!m_enable->isEnabled() || !m_onEnable) return;
        m_onEnable(m_transcription->isChecked(), m_visualSearch->isChecked());
    });
    syncEnabled();
}

void FolderIntelligenceSelectionSheet::syncEnabled() {
    m_enable->setEnabled(m_transcription->isChecked() || m_visualSearch->isChecked());
}

void FolderIntelligenceSelectionSheet::closeByPresenter() {
    m_closing = true;
    QDialog::done(QDialog::Rejected);
}

void FolderIntelligenceSelectionSheet::reject() {
    // Escape and a window-manager close: the presenter decides.
    if (m_onCancel) m_onCancel();
}

void FolderIntelligenceSelectionSheet::done(int result) {
    if (m_closing) QDialog::done(result);
}

}  // namespace tovrin
