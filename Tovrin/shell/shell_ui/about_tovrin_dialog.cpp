#include "Tovrin/shell/shell_ui/about_tovrin_dialog.h"

#include "Tovrin/shell/build_information.h"
#include "Tovrin/uikit/automation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString versionLine(const std::optional<BuildInfo>& info) {
    const auto version = info ? info->version() : std::nullopt;
    const auto build = BuildInformation::aboutVersionText(info);
    QString line = QStringLiteral("Version ") + QString::fromStdString(version.value_or("—"));
    if (build) line += QStringLiteral(" (") + QString::fromStdString(*build) + QStringLiteral(")");
    return line;
}

}  // namespace

AboutTovrinDialog::AboutTovrinDialog(const std::optional<BuildInfo>& info, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setAutomationIdentifier(this, kIdentifier);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon().isNull() ? QIcon::fromTheme(QStringLiteral("tovrin"))
                                                              : QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setVisible(!appIcon.isNull());
    layout->addWidget(icon);

    auto* name = new QLabel(QStringLiteral("Tovrin"), this);
    setAutomationIdentifier(name, "about.name");
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);

    m_version = new QLabel(versionLine(info), this);
    setAutomationIdentifier(m_version, "about.version");
    m_version->setAlignment(Qt::AlignHCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addSpacing(8);
    layout->addWidget(buttons);
}

QString AboutTovrinDialog::versionText() const { return m_version->text(); }

AboutTovrinDialog* showAboutPanel(const std::optional<BuildInfo>& info, QWidget* parent) {
    static QPointer<AboutTovrinDialog> shown;
    if (!shown) {
        shown = new AboutTovrinDialog(info, parent);
        shown->setAttribute(Qt::WA_DeleteOnClose);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

}  // namespace tovrin
