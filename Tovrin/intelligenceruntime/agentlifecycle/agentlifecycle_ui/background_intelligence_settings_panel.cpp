/*
 * Builds the settings panel and keeps its widgets in step with the model. The constructor creates
 * the widgets once, and sync() then rewrites whatever depends on the model. A click runs through
 * flip() to the model's setEnabled(), and the result comes back through the model's signals, which
 * all lead to sync(). The widgets therefore hold no state of their own that must be kept: the
 * model is the single source.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/settings_page.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

using Status = BackgroundIntelligenceServiceStatus;

namespace {

// Plain text is set because a QLabel otherwise guesses the format, and a message containing
// something like "<b>" would be rendered as markup. The vertical policy makes the size hint the
// minimum, so wrapped lines are not squeezed. The label has no parent yet; the layout it is added
// to provides one.
QLabel* wrappingLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

}  // namespace

QString backgroundIntelligenceStatusWord(BackgroundIntelligenceServiceStatus status) {
    // Shown as they are, not looked up.
    switch (status) {
    case Status::off: return QStringLiteral("Off");
    case Status::on: return QStringLiteral("On");
    case Status::requiresApproval: return QStringLiteral("Needs Approval");
    case Status::unavailable: return QStringLiteral("Unavailable");
    }
    return {};
}

// Off and unavailable share the neutral colour, so only the status word tells them apart in that
// row.
TovrinColorRole backgroundIntelligenceStatusColor(BackgroundIntelligenceServiceStatus status) {
    switch (status) {
    case Status::on: return TovrinColorRole::success;
    case Status::requiresApproval: return TovrinColorRole::warning;
    case Status::off:
    case Status::unavailable: return TovrinColorRole::secondaryText;
    }
    return TovrinColorRole::secondaryText;
}

BackgroundIntelligenceSettingsPanel::BackgroundIntelligenceSettingsPanel(
    std::unique_ptr<BackgroundIntelligenceSettingsModel> model, QWidget* parent)
    : QScrollArea(parent), m_model(std::move(model)) {
    setAutomationIdentifier(this, InteractionID::Settings::backgroundIntelligencePanel);
    QVBoxLayout* column = setUpSettingsPage(this);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    auto* title = new QLabel(tr("Background Intelligence"));
    tovrinFont(title, TovrinTypographyRole::windowTitle, QFont::DemiBold);
    header->addWidget(title);
    auto* description =
        wrappingLabel(tr("Choose whether Tovrin may continue queued transcription and indexing after its windows close."));
    tovrinForeground(description, TovrinColorRole::secondaryText);
    header->addWidget(description);
    column->addLayout(header);

    auto* card = new Card(/*prominent=*/false);
    auto* rows = card->contentLayout();
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(14);
    rows->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_toggle = new SwitchToggle(tr("Continue work after closing Tovrin’s windows"));
    setAutomationIdentifier(m_toggle, InteractionID::Settings::backgroundIntelligenceToggle);
    // Must be clicked and not toggled: sync() calls setChecked(), which emits toggled when the
    // state changes, and flip() would then treat a mere display update as a request from the user.
    connect(m_toggle, &QAbstractButton::clicked, this, &BackgroundIntelligenceSettingsPanel::flip);
    rows->addWidget(m_toggle);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    auto* statusLabel = new QLabel(tr("Status"));
    statusRow->addWidget(statusLabel);
    statusRow->addStretch(1);
    m_status = new QLabel;
    m_status->setAccessibleName(tr("Status"));
    setAutomationIdentifier(m_status, InteractionID::Settings::backgroundIntelligenceStatus);
    statusLabel->setBuddy(m_status);
    statusRow->addWidget(m_status);
    rows->addLayout(statusRow);

    m_explanation = wrappingLabel(QString());
    tovrinFont(m_explanation, TovrinTypographyRole::metadata);
    tovrinForeground(m_explanation, TovrinColorRole::secondaryText);
    rows->addWidget(m_explanation);

    const QString openTitle = tr("Show Autostart Entry");
    // A lone "&" would mark a mnemonic and vanish from the title.
    m_openSettings = new QPushButton(QString(openTitle).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_openSettings->setAccessibleName(openTitle);
    m_openSettings->setToolTip(tr("Tovrin’s background agent starts at login from this entry in your autostart folder."));
    setAutomationIdentifier(m_openSettings, InteractionID::Settings::openBackgroundSystemSettings);
    // Passing this as the context ends the connection with the panel, which also owns the model
    // that the lambda reaches.
    connect(m_openSettings, &QPushButton::clicked, this, [this] { m_model->service().openLoginItemsSettings(); });
    rows->addWidget(m_openSettings, 0, Qt::AlignLeft);
    column->addWidget(card);

    m_message = wrappingLabel(QString());
    tovrinFont(m_message, TovrinTypographyRole::body);
    tovrinForeground(m_message, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_message, InteractionID::Settings::backgroundIntelligenceMessage);
    column->addWidget(m_message);
    // The stretch takes up the spare height, keeping the header and card together at the top.
    column->addStretch(1);

    // The list works because the three signals have the same signature and so one pointer type.
    // Each triggers a full update, so it does not matter in which order the model emits them.
    for (auto signal : {&BackgroundIntelligenceSettingsModel::statusChanged,
                        &BackgroundIntelligenceSettingsModel::operationMessageChanged,
                        &BackgroundIntelligenceSettingsModel::isChangingChanged})
        connect(m_model.get(), signal, this, &BackgroundIntelligenceSettingsPanel::sync);
    // Fills the widgets for the first time, since the connections above report only later changes.
    sync();
}

BackgroundIntelligenceSettingsPanel::~BackgroundIntelligenceSettingsPanel() = default;

// The status can change while the panel is hidden, for instance when the autostart entry is edited
// by hand. There is no direct sync() here; the widgets follow when the model emits a signal.
void BackgroundIntelligenceSettingsPanel::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    m_model->refreshStatus();
}

// The wish must be read before sync() overwrites it. With status off, a click checks the box, so
// wanted is true; sync() unchecks it again, and setEnabled(true) goes to the model. Reading after
// sync() would give false and ask for the state that already holds.
void BackgroundIntelligenceSettingsPanel::flip() {
    // The click has already moved the box; the switch shows the status, not
    // the wish, until the change is over.
    const bool wanted = m_toggle->isChecked();
    sync();
    m_model->setEnabled(wanted);
}

// Can be called at any time and any number of times, as it derives everything from the model's
// current values and changes nothing in the model.
void BackgroundIntelligenceSettingsPanel::sync() {
    const Status status = m_model->status();
    // Waiting for approval shows as switched on, so the next click asks to turn it off.
    m_toggle->setChecked(status == Status::on || status == Status::requiresApproval);
    // Disabled during a change, so a second click cannot start another one before the first is
    // over.
    m_toggle->setEnabled(status != Status::unavailable && !m_model->isChanging());

    m_status->setText(backgroundIntelligenceStatusWord(status));
    tovrinForeground(m_status, backgroundIntelligenceStatusColor(status));

    if (status == Status::requiresApproval)
        m_explanation->setText(tr("Linux requires approval before Tovrin can work in the background."));
    else if (status == Status::unavailable)
        m_explanation->setText(tr("This copy of Tovrin does not contain a usable background service."));
    // On and off have no explanation. An earlier text may remain in the label, but it is hidden,
    // and a hidden widget takes no room in the layout.
    m_explanation->setVisible(status == Status::requiresApproval || status == Status::unavailable);

    const auto& message = m_model->operationMessage();
    // No message clears the label and hides it, so the outcome of an earlier change does not
    // linger.
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

}  // namespace tovrin
