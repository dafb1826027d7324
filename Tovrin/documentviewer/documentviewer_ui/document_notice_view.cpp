/*
 * Shows one notice at a time as a centred column and rewrites it in place. The constructor builds
 * the fixed rows and connects the actions once; present() then replaces the paragraph labels and
 * shows or hides the rest. The buttons and the menu read m_notice when they are used, so they act
 * on the file presented last. The owner supplies the callbacks, and a click whose callback is
 * unset does nothing.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_notice_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

using Actions = DocumentContentChoice::Actions;

// These three tests decide the action row: unsupported gets all three actions, address gets Open
// With and the file manager, and any other value except none gets the file manager alone.
bool hasQuickLook(Actions actions) { return actions == Actions::unsupported; }
bool hasOpenWith(Actions actions) { return actions == Actions::unsupported || actions == Actions::address; }
bool hasReveal(Actions actions) { return actions != Actions::none; }

// The label starts without a parent; adding it to m_rows gives it to the column. Plain text keeps
// markup in a title or message visible as typed.
QLabel* centredLabel(TovrinTypographyRole role) {
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    tovrinFont(label, role);
    return label;
}

}  // namespace

// Members are initialised in the order the class declares them, and some need an earlier one:
// m_rows uses m_column and m_openWithMenu uses m_openWith. Keep those pairs in order when moving
// fields.
DocumentNoticeView::DocumentNoticeView(QWidget* parent)
    : QWidget(parent), m_column(new QWidget(this)), m_rows(new QVBoxLayout(m_column)),
      m_symbol(new TovrinSymbolLabel("doc", TovrinColorRole::secondaryText, QSize(kSymbolSize, kSymbolSize))),
      m_title(centredLabel(TovrinTypographyRole::sectionHeading)), m_address(centredLabel(TovrinTypographyRole::body)),
      m_actions(new QWidget), m_quickLook(new QPushButton(QString::fromUtf8(kQuickPreview))),
      m_openWith(new QToolButton), m_openWithMenu(new QMenu(m_openWith)),
      m_reveal(new QPushButton(QString::fromUtf8(kShowInFileManager))) {
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setAccessibleName(QString());  // decoration: the title says it
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_rows->setSpacing(kRowSpacing);
    m_rows->addWidget(m_symbol);
    m_rows->addWidget(m_title);
    m_rows->addWidget(m_address);

    setAutomationIdentifier(m_quickLook, InteractionID::Document::quickLook);
    setAutomationIdentifier(m_openWith, InteractionID::Document::openWith);
    m_openWith->setText(QString::fromUtf8(kOpenWith));
    m_openWith->setPopupMode(QToolButton::InstantPopup);
    m_openWith->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_openWith->setMenu(m_openWithMenu);
    // Filled at each opening, so the list matches the current notice and present() need not touch
    // the menu.
    connect(m_openWithMenu, &QMenu::aboutToShow, this, &DocumentNoticeView::fillOpenWithMenu);
    connect(m_quickLook, &QPushButton::clicked, this, [this] {
        if (onQuickLook) onQuickLook(m_notice.url);
    });
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (onReveal) onReveal(m_notice.url);
    });
    auto* actionRow = new QHBoxLayout(m_actions);
    actionRow->setContentsMargins(0, kActionTopPadding, 0, 0);
    actionRow->setSpacing(kActionSpacing);
    actionRow->addStretch(1);
    actionRow->addWidget(m_quickLook);
    actionRow->addWidget(m_openWith);
    actionRow->addWidget(m_reveal);
    actionRow->addStretch(1);
    m_rows->addWidget(m_actions);

    m_column->setMaximumWidth(kMaximumWidth);
    m_column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until its
    // cap of 520. In a view 1000 wide the remaining 480 is split into about 240 per side.
    across->addWidget(m_column, 100);
    across->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(1);
}

void DocumentNoticeView::present(const DocumentNotice& notice) {
    // Showing the same notice again keeps the labels as they are. The title test lets a notice
    // equal to the default one through, since the constructor has not yet hidden the actions such
    // a notice lacks.
    if (notice == m_notice && !m_notice.title.empty()) return;
    m_notice = notice;
    setAutomationIdentifier(this, QString::fromStdString(notice.identifier));
    m_symbol->setSymbol(notice.symbol, TovrinColorRole::secondaryText);
    m_title->setText(QString::fromStdString(notice.title));
    for (QLabel* paragraph : m_paragraphs) {
        // Deletion waits for the event loop, so the old label is hidden and taken out of the
        // layout now; otherwise it would stay on screen beside the new text.
        paragraph->hide();
        m_rows->removeWidget(paragraph);
        paragraph->deleteLater();
    }
    m_paragraphs.clear();
    // Rows 0 and 1 hold the symbol and the title. Two paragraphs land at 2 and 3, moving the
    // address to 4 and the actions to 5.
    int row = 2;
    for (const std::string& text : notice.paragraphs) {
        QLabel* paragraph = centredLabel(TovrinTypographyRole::body);
        tovrinForeground(paragraph, TovrinColorRole::secondaryText);
        paragraph->setText(QString::fromStdString(text));
        m_rows->insertWidget(row++, paragraph);
        m_paragraphs.push_back(paragraph);
    }
    m_address->setVisible(notice.address.has_value());
    m_address->setText(notice.address ? QString::fromStdString(*notice.address) : QString());
    setAutomationIdentifier(m_address, QString::fromStdString(notice.addressIdentifier));
    m_quickLook->setVisible(hasQuickLook(notice.actions));
    m_openWith->setVisible(hasOpenWith(notice.actions));
    m_reveal->setVisible(hasReveal(notice.actions));
    // Hiding the whole container also removes the row's top padding, which hiding the buttons one
    // by one would leave.
    m_actions->setVisible(notice.actions != Actions::none);
}

void DocumentNoticeView::fillOpenWithMenu() {
    m_openWithMenu->clear();
    // An unset applications callback counts as an empty list and gives the single disabled line
    // below.
    const auto choices = applications ? applications(m_notice.url) : std::vector<OpenWithEntry>{};
    if (choices.empty()) {
        m_openWithMenu->addAction(QString::fromUtf8(DocumentViewerController::kNoApplication))->setEnabled(false);
        return;
    }
    for (const auto& application : choices) {
        // Names from the desktop's registry are text only (no mnemonic, no markup).
        QString label = QString::fromStdString(application.label);
        // A menu reads a single & as a mnemonic mark, so "R&D Editor" is stored as "R&&D Editor"
        // and shows as "R&D Editor".
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_openWithMenu->addAction(label);
        action->setData(QString::fromStdString(application.applicationId));
        // The entry is captured by value because choices ends with this function, while the action
        // lives until the menu is next cleared.
        connect(action, &QAction::triggered, this, [this, application] {
            if (onOpenWith) onOpenWith(m_notice.url, application);
        });
    }
}

}  // namespace tovrin
