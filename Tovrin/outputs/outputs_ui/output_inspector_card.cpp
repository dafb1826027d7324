/*
 * Builds the widgets of the output card once, in the constructor, and afterwards rewrites only
 * their texts, badge colours and visibility. Clicks and menu choices go into m_model, which passes
 * them to the output destination service; the model's changed signal comes back into sync, which
 * copies the model's rows into the views. Views and model rows are matched by position alone, so
 * both have to follow the order of kAllOutputTypes. The appearance watcher ties the model's loads
 * to the card being on screen.
 */
#include "Tovrin/outputs/outputs_ui/output_inspector_card.h"

#include "Tovrin/design/design.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/outputs/outputsettings/output_settings_texts.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/qt_text.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {
// The model keeps references to the service and the chooser, so both must outlive the card.
OutputInspectorCard::OutputInspectorCard(OutputDestinationService& outputs, DirectoryChoosing& chooser,
                                         const std::filesystem::path& folder,
                                         OutputInspectorCardModel::FailureSink failures, QWidget* parent)
    : QWidget(parent),
      m_model(outputs, chooser, folder.string(), QDir::homePath().toStdString(), std::move(failures)) {
    setAutomationIdentifier(this, QStringLiteral("inspector.output.card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop);

    auto* clearRow = new QHBoxLayout;
    clearRow->setContentsMargins(0, 0, 0, 0);
    clearRow->addStretch(1);
    m_clear = new QPushButton(QString::fromUtf8(kClearRulesTitle));
    setAutomationIdentifier(m_clear, QStringLiteral("inspector.output.clear-rules"));
    m_clear->setToolTip(QString::fromUtf8(kClearRulesHelp));
    tovrinFont(m_clear, TovrinTypographyRole::caption);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model.clearRules(); });
    clearRow->addWidget(m_clear);
    // Adding the row to the card's own layout makes the card the button's parent, and with that
    // its owner.
    column->addLayout(clearRow);

    const TovrinDesignContext design = tovrinDesign(this);
    for (const OutputType type : kAllOutputTypes) {
        auto* row = new QWidget;
        // The row is named before its children, because they build their identifiers from its
        // objectName: the same prefix plus ".line", ".badge" or ".menu".
        setAutomationIdentifier(row, QStringLiteral("inspector.output.row.") + toQString(rawValue(type)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);

        auto* symbolLabel = new QLabel;
        symbolLabel->setFixedWidth(16);
        symbolLabel->setAlignment(Qt::AlignCenter);
        symbolLabel->setPixmap(symbolPixmap(symbol(type), appKitColor(TovrinColorRole::accent, design), QSize(14, 14),
                                            devicePixelRatioF()));
        line->addWidget(symbolLabel);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // Both lines give way in a narrow inspector; the badge and menu keep their room.
        auto* title = new ElidingLabel(toQString(tovrin::title(type)));
        title->setElideMode(Qt::ElideRight);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tovrinFont(title, TovrinTypographyRole::metadata, QFont::Medium);
        texts->addWidget(title);
        auto* destination = new ElidingLabel(QString());
        setAutomationIdentifier(destination, row->objectName() + QStringLiteral(".line"));
        tovrinFont(destination, TovrinTypographyRole::caption);
        tovrinForeground(destination, TovrinColorRole::secondaryText);
        destination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(destination);
        // Both labels have the Ignored policy, so their size hints count for nothing; this stretch
        // gives them the width left over by symbol, badge and button.
        line->addLayout(texts, 1);

        auto* badge = new QLabel;
        setAutomationIdentifier(badge, row->objectName() + QStringLiteral(".badge"));
        tovrinFont(badge, TovrinTypographyRole::caption, QFont::DemiBold);
        line->addWidget(badge);

        auto* button = new QToolButton;
        setAutomationIdentifier(button, row->objectName() + QStringLiteral(".menu"));
        button->setAccessibleName(QString::fromUtf8(kOutputLocationName));
        button->setToolTip(toQString(cardMenuHelp(type)));
        button->setIcon(symbolIcon("chevron.up.chevron.down", appKitColor(TovrinColorRole::secondaryText, design),
                                   QSize(12, 12)));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        // The icon set above already marks the button as a menu, so Qt's own indicator arrow is
        // taken out along with its width.
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // QToolButton::setMenu does not take ownership; the button as parent is what deletes the
        // menu.
        auto* menu = new QMenu(button);
        // The handlers capture type by value, since the loop variable is gone long before a menu
        // item is chosen.
        connect(menu->addAction(QString::fromUtf8(kUseAppDefaultItem)), &QAction::triggered, this,
                [this, type] { m_model.useAppDefault(type); });
        connect(menu->addAction(QString::fromUtf8(kNextToSourceItem)), &QAction::triggered, this,
                [this, type] { m_model.useNextToSource(type); });
        connect(menu->addAction(QString::fromUtf8(kCustomFolderItem)), &QAction::triggered, this,
                [this, type] { m_model.chooseCustomFolder(type); });
        menu->addSeparator();
        // Captures no type: the item does the same from whichever row's menu it is chosen.
        connect(menu->addAction(QString::fromUtf8(kAllTypesItem)), &QAction::triggered, this,
                [this] { m_model.chooseFolderForAllTypes(); });
        button->setMenu(menu);
        line->addWidget(button);

        column->addWidget(row);
        // Plain pointers into the widget tree, which owns the views. The position in m_rows is the
        // only link to the type.
        m_rows.push_back({row, destination, badge, button, menu});
    }

    m_probe = new Probe(QString::fromLatin1(kProbe), this);
    connect(&m_model, &OutputInspectorCardModel::changed, this, &OutputInspectorCard::sync);
    // Shown loads, hidden drops what is under way.
    m_appearance = new AppearanceWatcher(this, [this](bool shown) { shown ? m_model.appear() : m_model.disappear(); });
    // Fills the rows without waiting for a signal. Until the folder's own rules have arrived, each
    // row shows the app default.
    sync();
}

// Left to the QWidget base, the watcher would be deleted with the other children only after
// m_model is destroyed, and a hide in between would call disappear on a dead model.
OutputInspectorCard::~OutputInspectorCard() { delete m_appearance; }

// Reads the model and not the labels, so the text holds the full lines even where a label shows
// them elided.
QString OutputInspectorCard::probeText() const {
    QStringList parts;
    for (const auto& row : m_model.rows()) parts << toQString(rawValue(row.type)) + QLatin1Char('=') + toQString(row.line);
    return parts.join(QLatin1Char('/'));
}

// rows() returns one entry per type in the order the constructor filled m_rows, so index i means
// the same type in both. Titles and symbols are not rewritten here; with a differing order,
// destinations would appear under the wrong title.
void OutputInspectorCard::sync() {
    const auto rows = m_model.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& views = m_rows[i];
        views.line->setText(toQString(rows[i].line));
        // The label may cut the line short, so the tooltip carries all of it.
        views.line->setToolTip(toQString(rows[i].line));
        views.badge->setText(toQString(rows[i].badge));
        tovrinForeground(views.badge, rows[i].custom ? TovrinColorRole::accent : TovrinColorRole::secondaryText);
    }
    m_clear->setVisible(m_model.showsClearRules());
    m_probe->setText(probeText());
}

}  // namespace tovrin
