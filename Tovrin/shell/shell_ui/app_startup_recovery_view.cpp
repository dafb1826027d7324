#include "Tovrin/shell/shell_ui/app_startup_recovery_view.h"

#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QLabel* textLabel(const std::string& text, TovrinTypographyRole typography, TovrinColorRole color, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    tovrinFont(label, typography);
    tovrinForeground(label, color);
    return label;
}

}  // namespace

AppStartupRecoveryView::AppStartupRecoveryView(AppStartupFailure failure, std::function<void()> retry,
                                               std::function<void(const std::filesystem::path&)> revealData,
                                               std::function<void()> quit, QWidget* parent)
    : QWidget(parent), m_failure(std::move(failure)) {
    setAutomationIdentifier(this, kIdentifier);
    setAccessibleName(QString::fromStdString(m_failure.title));
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(kSpacing);
    outer->addStretch(1);

    auto* symbol = new TovrinSymbolLabel("externaldrive.badge.exclamationmark", TovrinColorRole::warning,
                                         QSize(kSymbolSize, kSymbolSize), this);
    symbol->setAccessibleName(QString());  // decoration: the title says it
    outer->addWidget(symbol, 0, Qt::AlignHCenter);

    // As wide as the window allows up to 520 px, so the texts wrap at that width.
    auto* texts = new QWidget(this);
    texts->setMaximumWidth(kTextMaximumWidth);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(kTextSpacing);
    auto* title = textLabel(m_failure.title, TovrinTypographyRole::windowTitle, TovrinColorRole::primaryText, texts);
    setAutomationIdentifier(title, "startup.recovery.title");
    textLayout->addWidget(title);
    auto* message = textLabel(m_failure.message, TovrinTypographyRole::body, TovrinColorRole::secondaryText, texts);
    setAutomationIdentifier(message, "startup.recovery.message");
    textLayout->addWidget(message);
    auto* suggestion =
        textLabel(m_failure.recoverySuggestion, TovrinTypographyRole::body, TovrinColorRole::secondaryText, texts);
    setAutomationIdentifier(suggestion, "startup.recovery.suggestion");
    textLayout->addWidget(suggestion);
    auto* textRow = new QHBoxLayout();
    textRow->addStretch(1);
    textRow->addWidget(texts, 100);
    textRow->addStretch(1);
    outer->addLayout(textRow);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(kButtonSpacing);
    buttons->addStretch(1);
    m_quit = new QPushButton(QStringLiteral("Quit"), this);
    setAutomationIdentifier(m_quit, "startup.recovery.quit");
    connect(m_quit, &QPushButton::clicked, this, [quit] {
        if (quit) quit();
    });
    buttons->addWidget(m_quit);
    if (m_failure.supportDirectoryURL) {
        m_reveal = new QPushButton(QStringLiteral("Reveal Data Folder"), this);
        setAutomationIdentifier(m_reveal, "startup.recovery.reveal");
        connect(m_reveal, &QPushButton::clicked, this, [revealData, folder = *m_failure.supportDirectoryURL] {
            if (revealData) revealData(folder);
        });
        buttons->addWidget(m_reveal);
    }
    m_retry = new QPushButton(QStringLiteral("Try Again"), this);
    setAutomationIdentifier(m_retry, "startup.recovery.retry");
    // Drawn as the default; a default button acts on Return only inside a
    // dialog, so the keys are shortcuts of the view.
    m_retry->setDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [retry] {
        if (retry) retry();
    });
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_retry, &QPushButton::click);
    }
    outer->addLayout(buttons);

    m_reference = new QLabel(QString::fromStdString(m_failure.errorReference()), this);
    setAutomationIdentifier(m_reference, "startup.recovery.reference");
    m_reference->setAlignment(Qt::AlignHCenter);
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    tovrinFont(m_reference, TovrinTypographyRole::monospacedContent);
    tovrinForeground(m_reference, TovrinColorRole::tertiaryText);
    outer->addWidget(m_reference, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

}  // namespace tovrin
