/*
 * Builds a tool button's menu from the folder chain of the current path and draws the button's
 * text elided when it doesn't fit. setFolder replaces the menu, text, tooltip and icon together. A
 * chosen action goes through pathComponentClicked, which passes the folder to m_onSelect and
 * leaves m_currentFolder as it is, so the button changes only at the next setFolder. Button text
 * is stored with doubled ampersands, and displayedName undoes that for measuring.
 */
#include "Tovrin/browserui/folder_path_pop_up_host.h"

#include "Tovrin/design/design.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/files/standardized_path.h"

#include <QDir>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

namespace tovrin {

FolderPathPopUpHost::FolderPathPopUpHost(const QString& accessibilityLabel, OnSelect onSelect, QWidget* parent)
    : QToolButton(parent), m_onSelect(std::move(onSelect)), m_home(QDir::homePath().toStdString()),
      m_rootName(FolderPathChain::rootVolumeName()), m_menu(new QMenu(this)) {
    setAccessibleName(accessibilityLabel);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(m_menu);
}

void FolderPathPopUpHost::setFolder(const std::filesystem::path& folder) {
    const std::filesystem::path target = standardizedPath(folder.native());
    // A home or root name set after the folder shows from the next different folder on, since the
    // same folder returns here.
    if (m_currentFolder == target) return;
    m_currentFolder = target;
    m_menu->clear();
    const auto chain = FolderPathChain::components(target, m_rootName);
    const QColor tint = appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this));
    for (const FolderPathChain::Component& component : chain) {
        // Plain text: a name with "&" is no mnemonic.
        QString name = QString::fromStdString(component.displayName);
        name.replace('&', QStringLiteral("&&"));
        QAction* action = m_menu->addAction(symbolIcon(component.url == "/" ? "internaldrive" : "folder", tint), name);
        action->setToolTip(QString::fromStdString(FolderPathChain::abbreviatingHome(component.url.string(), m_home)));
        action->setData(QString::fromStdString(component.url.string()));
        // The lambda needs its own copy, because chain ends with this call while the action stays
        // in the menu.
        const std::filesystem::path url = component.url;
        connect(action, &QAction::triggered, this, [this, url] { pathComponentClicked(url); });
    }
    const std::string name = chain.empty() ? target.string() : chain.front().displayName;
    setText(QString::fromStdString(name).replace('&', QStringLiteral("&&")));
    // The whole name where the pane truncates it.
    setToolTip(QString::fromStdString(FolderPathChain::abbreviatingHome(target.string(), m_home)));
    setIcon(symbolIcon("folder", tint));
}

QSize FolderPathPopUpHost::minimumSizeHint() const {
    // Any narrower pane truncates the name; the icon and the arrow stay.
    const QSize whole = sizeHint();
    // Swaps the name's width for that of two ellipsis characters: a 150 px hint with a 100 px name
    // and 24 px of ellipses gives 74 px.
    return {whole.width() - fontMetrics().horizontalAdvance(displayedName()) +
                fontMetrics().horizontalAdvance(QStringLiteral("……")),
            whole.height()};
}

QString FolderPathPopUpHost::displayedName() const {
    QString name = text();
    return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void FolderPathPopUpHost::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QString name = displayedName();
    // What the hint holds besides the name. With a 150 px hint and a 100 px name it is 50 px, so a
    // 110 px button has 60 px of room and the name is elided to that.
    const int chrome = sizeHint().width() - fontMetrics().horizontalAdvance(name);
    const int room = std::max(0, width() - chrome);
    if (fontMetrics().horizontalAdvance(name) > room)
        option.text = fontMetrics().elidedText(name, Qt::ElideMiddle, room).replace('&', QStringLiteral("&&"));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void FolderPathPopUpHost::pathComponentClicked(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    const std::filesystem::path chosen = standardizedPath(folder.native());
    // m_currentFolder is stored standardized too, so both sides compare in the same form.
    if (chosen == m_currentFolder) return;
    if (m_onSelect) m_onSelect(chosen);
}

}  // namespace tovrin
