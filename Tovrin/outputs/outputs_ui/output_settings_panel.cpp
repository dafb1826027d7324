/*
 * Shows and edits the app-wide output rules and the reveal switch without keeping a copy of
 * either. A choice in a row or a click on the switch goes to the service, partly through
 * chooseAppRuleMode and chooseAppRuleFolder, which the row shares with other callers of the
 * model's header. The service's change signals then run the panel's sync, which has each row read
 * its rule again. Updates made by sync block the widgets' signals, so data flows back to the
 * service only from user actions.
 */
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/settings_page.h"
#include "Tovrin/outputs/outputsettings/output_inspector_card_model.h"
#include "Tovrin/outputs/outputsettings/output_settings_texts.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/qt_text.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/switch_toggle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tovrin {
namespace {


// The label comes back without a parent; it gets one when the caller's layout is attached to the
// page.
QLabel* heading(const char* title) {
    auto* label = new QLabel(QString::fromUtf8(title));
    tovrinFont(label, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    return label;
}

// A line between two rows, inset 12 on both sides.
QWidget* divider() {
    auto* box = new QWidget;
    // The dividers share one name, so a search by it finds them as a group and not a particular
    // one.
    setAutomationIdentifier(box, OutputSettingsPanel::kDividerName);
    auto* row = new QHBoxLayout(box);
    // The same 12 as the side margins of the rows, so the line is as wide as their content.
    row->setContentsMargins(12, 0, 12, 0);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    tovrinForeground(line, TovrinColorRole::separator);
    row->addWidget(line);
    return box;
}

}  // namespace

// Connects to no signal of the service: the row is current after construction, and from then on
// the panel has to call sync when a rule changes. Service and chooser are held by reference and
// must outlive the row.
OutputSettingsPanel::OutputRuleRow::OutputRuleRow(OutputDestinationService& outputs, DirectoryChoosing& chooser,
                                                  OutputType type, QWidget* parent)
    : QWidget(parent), m_outputs(outputs), m_chooser(chooser), m_type(type) {
    // Set first, because the identifiers of the line, the button and the picker are built from
    // this objectName.
    setAutomationIdentifier(this, QStringLiteral("settings.output.row.") + toQString(rawValue(type)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(12);

    m_symbol = new QLabel;
    m_symbol->setFixedWidth(22);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setPixmap(symbolPixmap(symbol(type), appKitColor(TovrinColorRole::accent, tovrinDesign(this)),
                                     QSize(16, 16), devicePixelRatioF()));
    row->addWidget(m_symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The qualified call is needed: the local variable title is already in scope in its own
    // initialiser and hides the function.
    auto* title = new QLabel(toQString(tovrin::title(type)));
    tovrinFont(title, TovrinTypographyRole::body, QFont::Medium);
    texts->addWidget(title);
    m_secondLine = new ElidingLabel(QString());
    setAutomationIdentifier(m_secondLine, objectName() + QStringLiteral(".line"));
    tovrinFont(m_secondLine, TovrinTypographyRole::metadata);
    tovrinForeground(m_secondLine, TovrinColorRole::secondaryText);
    m_secondLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_secondLine);
    row->addLayout(texts, 1);

    m_choose = new QPushButton(QString::fromUtf8(kChooseFolderButtonTitle));
    setAutomationIdentifier(m_choose, objectName() + QStringLiteral(".choose"));
    m_choose->setToolTip(toQString(chooseFolderHelp(type)));
    tovrinFont(m_choose, TovrinTypographyRole::metadata);
    // Acts on the service only; the row's texts follow when the change signal leads to sync.
    connect(m_choose, &QPushButton::clicked, this, [this] { chooseAppRuleFolder(m_outputs, m_chooser, m_type); });
    row->addWidget(m_choose);

    m_picker = new QComboBox;
    setAutomationIdentifier(m_picker, objectName() + QStringLiteral(".picker"));
    m_picker->setAccessibleName(QString::fromUtf8(kDestinationPickerTitle));
    m_picker->setFixedWidth(190);
    // Items are added in the order of kAllOutputRuleModes, so a picker index is also an index into
    // that array. The handler below and sync both rely on it.
    for (const OutputRuleMode mode : kAllOutputRuleModes)
        m_picker->addItem(toQString(tovrin::title(mode)), static_cast<int>(mode));
    // activated comes only from the user, and also when the current entry is picked again. So
    // after a cancelled chooser, picking the fixed folder once more asks for the folder again,
    // which currentIndexChanged would not allow.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        chooseAppRuleMode(m_outputs, m_chooser, m_type, kAllOutputRuleModes.at(static_cast<std::size_t>(index)));
    });
    row->addWidget(m_picker);
    sync();
}

// Works from the service's rule, not from the label. Where the rule has no second line it falls
// back to the mode's title, so the probe names a destination even for a row whose second line is
// hidden.
QString OutputSettingsPanel::OutputRuleRow::line() const {
    const OutputRule rule = appRuleFor(m_outputs.appRules(), m_type);
    if (const auto second = settingsRowSecondLine(rule)) return toQString(*second);
    return toQString(tovrin::title(rule.mode));
}

void OutputSettingsPanel::OutputRuleRow::sync() {
    const OutputRule rule = appRuleFor(m_outputs.appRules(), m_type);
    const auto second = settingsRowSecondLine(rule);
    m_secondLine->setText(second ? toQString(*second) : QString());
    m_secondLine->setToolTip(second ? toQString(*second) : QString());
    // Hiding the label, and not just emptying it, takes it out of the layout, so the title stands
    // alone in the row.
    m_secondLine->setVisible(second.has_value());
    // Also shown for a fixed folder that has no path yet: after a cancelled chooser this button is
    // the direct way to choose one.
    m_choose->setVisible(rule.mode == OutputRuleMode::fixedFolder);
    {
        // Set from the service: no echo back into it.
        const QSignalBlocker blocker(m_picker);
        for (std::size_t i = 0; i < kAllOutputRuleModes.size(); ++i)
            if (kAllOutputRuleModes[i] == rule.mode) m_picker->setCurrentIndex(static_cast<int>(i));
    }
    // The help depends on the mode, so it is renewed along with the selection.
    m_picker->setToolTip(toQString(destinationHelp(rule.mode, m_type)));
}

// Builds the page from top to bottom, then connects to the service and syncs once, so that sync
// finds the rows, the switch and the probe in place.
OutputSettingsPanel::OutputSettingsPanel(OutputDestinationService& outputs, DirectoryChoosing& chooser, QWidget* parent)
    : QScrollArea(parent), m_outputs(outputs) {
    setAutomationIdentifier(this, kIdentifier);
    QVBoxLayout* column = setUpSettingsPage(this);

    auto* destinations = new QVBoxLayout;
    destinations->setSpacing(10);
    destinations->addWidget(heading(kDefaultDestinationsHeading));
    auto* rulesCard = new Card(/*prominent=*/false);
    rulesCard->contentLayout()->setContentsMargins(0, 0, 0, 0);
    rulesCard->contentLayout()->setSpacing(1);
    for (const OutputType type : kAllOutputTypes) {
        // m_rows is still empty for the first type, so lines stand only between rows: four rows
        // get three dividers.
        if (!m_rows.empty()) rulesCard->contentLayout()->addWidget(divider());
        auto* row = new OutputRuleRow(outputs, chooser, type);
        // Plain pointers, owned by the card through its layout. Their order is also the order of
        // the probe's text.
        m_rows.push_back(row);
        rulesCard->contentLayout()->addWidget(row);
    }
    destinations->addWidget(rulesCard);
    column->addLayout(destinations);

    auto* after = new QVBoxLayout;
    after->setSpacing(10);
    after->addWidget(heading(kAfterSavingHeading));
    auto* revealCard = new Card(/*prominent=*/false);
    revealCard->contentLayout()->setContentsMargins(12, 12, 12, 12);
    revealCard->contentLayout()->setSpacing(2);
    m_reveal = new SwitchToggle(QString::fromUtf8(kRevealAfterSavingTitle));
    setAutomationIdentifier(m_reveal, QStringLiteral("settings.output.reveal"));
    m_reveal->setToolTip(QString::fromUtf8(kRevealAfterSavingHelp));
    tovrinFont(m_reveal, TovrinTypographyRole::body, QFont::Medium);
    // clicked is emitted for the user's click but not by setChecked, so sync cannot trigger this
    // handler.
    connect(m_reveal, &QAbstractButton::clicked, this, [this](bool on) { m_outputs.setRevealAfterSaving(on); });
    revealCard->contentLayout()->addWidget(m_reveal);
    auto* detail = new QLabel(QString::fromUtf8(kRevealAfterSavingDetail));
    detail->setWordWrap(true);
    tovrinFont(detail, TovrinTypographyRole::metadata);
    tovrinForeground(detail, TovrinColorRole::secondaryText);
    // Under the switch's title, past its track.
    detail->setContentsMargins(SwitchToggle::kTrackWidth + SwitchToggle::kTitleSpacing, 0, 0, 0);
    revealCard->contentLayout()->addWidget(detail);
    after->addWidget(revealCard);
    column->addLayout(after);

    auto* closing = new QLabel(QString::fromUtf8(kOutputSettingsClosingText));
    closing->setWordWrap(true);
    tovrinFont(closing, TovrinTypographyRole::metadata);
    tovrinForeground(closing, TovrinColorRole::secondaryText);
    column->addWidget(closing);
    column->addStretch(1);

    m_probe = new Probe(QString::fromLatin1(kProbe), this);
    // Both signals lead to the same full sync, so it does not matter which setting changed or
    // whether the change began in this panel.
    connect(&m_outputs, &OutputDestinationService::appRulesChanged, this, &OutputSettingsPanel::sync);
    connect(&m_outputs, &OutputDestinationService::revealAfterSavingChanged, this, &OutputSettingsPanel::sync);
    sync();
}

OutputSettingsPanel::~OutputSettingsPanel() = default;

// Each row asks the service again for its line, so the text does not depend on sync having updated
// the labels first.
QString OutputSettingsPanel::probeText() const {
    QStringList parts;
    for (const OutputRuleRow* row : m_rows) parts << toQString(rawValue(row->type())) + QLatin1Char('=') + row->line();
    return parts.join(QLatin1Char('/'));
}

void OutputSettingsPanel::sync() {
    for (OutputRuleRow* row : m_rows) row->sync();
    {
        // setChecked emits toggled when the state changes; the blocker keeps a value read from the
        // service from looking like a new choice.
        const QSignalBlocker blocker(m_reveal);
        m_reveal->setChecked(m_outputs.revealAfterSaving());
    }
    m_probe->setText(probeText());
}

}  // namespace tovrin
