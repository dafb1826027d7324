#include "Tovrin/settings/settings_ui/directory_row.h"

#include "Tovrin/design/design.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace tovrin {
namespace {

// A lone "&" in a folder name would mark a mnemonic and vanish.
QString buttonTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void call(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace

DirectoryRow::DirectoryRow(TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row,
                           DirectoryRowActions actions, QWidget* parent)
    : QWidget(parent), m_model(&model), m_row(std::move(row)), m_actions(std::move(actions)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);

    auto* symbol = new TovrinSymbolLabel("folder", TovrinColorRole::accent, QSize(20, 20));
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    m_open = new QToolButton;
    m_open->setAutoRaise(true);
    m_open->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_open->setToolTip(tr("Open this folder in Tovrin"));
    setAutomationIdentifier(m_open, kOpenIdentifier);
    tovrinFont(m_open, TovrinTypographyRole::bodyEmphasized);
    line->addWidget(m_open, 0, Qt::AlignVCenter);
    line->addStretch(1);

    m_finder = new QPushButton(tr("Open in File Manager"));
    m_finder->setAutoDefault(false);
    m_finder->setToolTip(tr("Open this folder in the file manager"));
    setAutomationIdentifier(m_finder, kFileManagerIdentifier);
    line->addWidget(m_finder, 0, Qt::AlignVCenter);

    m_menu = new QMenu(tr("Folder Actions"), this);
    m_rescan = m_menu->addAction(tr("Rescan Folder"));
    m_reconnect = m_menu->addAction(tr("Reconnect Folder…"));
    m_menu->addSeparator();
    m_delete = m_menu->addAction(tr("Turn Off and Delete Transcripts"));
    m_forget = m_menu->addAction(tr("Forget Library Data…"));
    m_menu->addSeparator();
    m_remove = m_menu->addAction(tr("Remove From List"));
    m_actionsButton = new QToolButton;
    m_actionsButton->setText(tr("Folder Actions"));
    m_actionsButton->setAccessibleName(tr("Folder Actions"));
    m_actionsButton->setMenu(m_menu);
    m_actionsButton->setPopupMode(QToolButton::InstantPopup);
    setAutomationIdentifier(m_actionsButton, kActionsIdentifier);
    line->addWidget(m_actionsButton, 0, Qt::AlignVCenter);

    connect(m_open, &QToolButton::clicked, this, [this] { call(m_actions.onOpenInTovrin); });
    connect(m_finder, &QPushButton::clicked, this, [this] { call(m_actions.onOpenInFinder); });
    connect(m_rescan, &QAction::triggered, this, [this] { call(m_actions.onRescan); });
    connect(m_reconnect, &QAction::triggered, this, [this] { call(m_actions.onReauthorizeIntelligenceFolder); });
    connect(m_delete, &QAction::triggered, this, [this] { call(m_actions.onDeleteTranscripts); });
    connect(m_forget, &QAction::triggered, this, [this] { call(m_actions.onForgetLibraryData); });
    connect(m_remove, &QAction::triggered, this, [this] {
        if (m_model) m_model->removeFromList(m_row.path);
    });
    sync();
}

void DirectoryRow::setRow(IntelligenceDirectoryAdminRow row) {
    if (row == m_row) return;
    m_row = std::move(row);
    sync();
}

void DirectoryRow::sync() {
    const std::string name = folderDisplayName(m_row.path);
    m_open->setText(buttonTitle(name));
    m_open->setAccessibleName(QString::fromStdString(name));
    m_reconnect->setVisible(m_row.needsReconnection());
}

}  // namespace tovrin
