/*
 * Builds a form of radio buttons, an optional spin box and two checkboxes from a set of export
 * options, and reports changes through a callback. The controls get their values before their
 * signals are connected, so construction reports nothing. After that each edit runs apply(), which
 * rebuilds the options from the controls and calls back only when the result differs from
 * m_options. popUpBelow shows the widget as a popup placed against an anchor, and hideEvent then
 * runs the close callback it was given.
 */
#include "Tovrin/searchresults/export_options_popover.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"
#include "Tovrin/uikit/automation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

// The label is made without a parent; the layout it is added to gives it one, which then owns it.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    tovrinFont(label, TovrinTypographyRole::metadata);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

}  // namespace

ExportOptionsPopover::Form ExportOptionsPopover::searchForm() {
    return {QString::fromUtf8(kIdentifier), true, QStringLiteral("Write transcript sidecar for each Moment"),
            QStringLiteral("Exported Moments become searchable in Tovrin like any transcribed file."),
            QStringLiteral("Removes GPS location, device make/model, and creation date so shared Moments carry no "
                           "trace of the recording device. Turn off to preserve original metadata for archival work.")};
}

ExportOptionsPopover::ExportOptionsPopover(const ClipExportOptions& options,
                                           std::function<void(const ClipExportOptions&)> changed, QWidget* parent)
    : ExportOptionsPopover(options, std::move(changed), searchForm(), parent) {}

ExportOptionsPopover::ExportOptionsPopover(const ClipExportOptions& options,
                                           std::function<void(const ClipExportOptions&)> changed, const Form& form,
                                           QWidget* parent)
    : QWidget(parent), m_options(options), m_changed(std::move(changed)) {
    setAutomationIdentifier(this, form.identifier);
    setFixedWidth(320);
    tovrinBackground(this, TovrinColorRole::raised);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(new QLabel(QStringLiteral("Output")));
    m_modes = new QButtonGroup(this);
    for (ClipExportMode mode : kAllClipExportModes) {
        auto* radio = new QRadioButton(QString::fromUtf8(clipExportModeTitle(mode)));
        radio->setObjectName(QString::fromUtf8(clipExportModeRawValue(mode)));
        radio->setChecked(mode == m_options.mode);
        // The mode's enum value is the button id, which apply() casts back from checkedId().
        // QButtonGroup treats -1 as "assign an id", so no mode may have that value.
        m_modes->addButton(radio, int(mode));
        column->addWidget(radio);
    }
    m_description = caption(QString::fromUtf8(clipExportModeDescription(m_options.mode)));
    column->addWidget(m_description);

    if (form.offersPadding) {
        column->addWidget(tovrinSeparatorLine());
        auto* paddingRow = new QHBoxLayout;
        paddingRow->addWidget(new QLabel(QStringLiteral("Padding")));
        paddingRow->addStretch(1);
        m_padding = new QDoubleSpinBox;
        m_padding->setObjectName(QStringLiteral("padding"));
        // Range and decimals are set before the value because the spin box clamps and rounds what
        // it is given: 1.27 is held as 1.3, and apply() passes on the held value.
        m_padding->setRange(kPaddingMinimum, kPaddingMaximum);
        m_padding->setSingleStep(kPaddingStep);
        m_padding->setDecimals(1);
        m_padding->setSuffix(QStringLiteral("s"));
        m_padding->setValue(m_options.paddingSeconds);
        m_padding->setAccessibleName(QStringLiteral("Padding"));
        paddingRow->addWidget(m_padding);
        column->addLayout(paddingRow);
    }

    m_sidecar = new QCheckBox(form.sidecarTitle);
    m_sidecar->setObjectName(QStringLiteral("sidecar"));
    m_sidecar->setChecked(m_options.writesSidecar);
    column->addWidget(m_sidecar);
    if (form.sidecarCaption) column->addWidget(caption(*form.sidecarCaption));
    // This divider is kept in a member so that setOffersMetadataChoice can hide it with the
    // checkbox; the one above the padding row stays, so it needs no member.
    if (form.offersPadding) {
        m_stripDivider = tovrinSeparatorLine();
        column->addWidget(m_stripDivider);
    }
    m_strip = new QCheckBox(QStringLiteral("Strip identifying metadata"));
    m_strip->setObjectName(QStringLiteral("strip"));
    m_strip->setChecked(m_options.stripsIdentifyingMetadata);
    column->addWidget(m_strip);
    m_stripCaption = caption(form.stripCaption);
    column->addWidget(m_stripCaption);

    // Switching modes toggles two buttons, one off and one on. Acting only on the one turned on
    // gives a single apply(), at a time when checkedId() is the new mode.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) apply();
    });
    if (m_padding) connect(m_padding, &QDoubleSpinBox::valueChanged, this, [this] { apply(); });
    connect(m_sidecar, &QCheckBox::toggled, this, [this] { apply(); });
    connect(m_strip, &QCheckBox::toggled, this, [this] { apply(); });
}

void ExportOptionsPopover::apply() {
    // Starting from a copy keeps the fields that have no control in this form.
    ClipExportOptions next = m_options;
    next.mode = ClipExportMode(m_modes->checkedId());
    // Without a stepper the padding passes on as it came.
    if (m_padding) next.paddingSeconds = m_padding->value();
    next.writesSidecar = m_sidecar->isChecked();
    next.stripsIdentifyingMetadata = m_strip->isChecked();
    m_description->setText(QString::fromUtf8(clipExportModeDescription(next.mode)));
    // An edit that leaves the options equal ends here, so the callback sees real changes only.
    if (next == m_options) return;
    // Stored before the call, so options() read inside the callback already gives the new values.
    m_options = next;
    if (m_changed) m_changed(m_options);
}

void ExportOptionsPopover::setOffersMetadataChoice(bool offers) {
    // The divider is null in a form without padding. Hiding the checkbox leaves its checked state
    // alone, so apply() still reads the choice from it.
    for (QWidget* part : {m_stripDivider, static_cast<QWidget*>(m_strip), m_stripCaption})
        if (part) part->setVisible(offers);
    adjustSize();
}

void ExportOptionsPopover::popUpBelow(QWidget* anchor, std::function<void()> closed) {
    m_closed = std::move(closed);
    setWindowFlag(Qt::Popup, true);
    // The size must be settled first, since the placement below reads width() and height().
    adjustSize();
    const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    // Centred under the anchor with a 4 px gap: an anchor 100 px wide at global x 500 has its
    // middle at 550, so a popup 320 px wide starts at 390.
    QPoint at(bottom.x() - width() / 2, bottom.y() + 4);
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the popup within the screen sideways. The inner max stops the upper bound from
        // falling below the lower one, which std::clamp does not allow; on a screen narrower than
        // the popup the left edge wins.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // When the popup would reach past the bottom of the usable area it goes above the anchor
        // instead, with the same 4 px gap.
        if (at.y() + height() > area.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
    }
    move(at);
    show();
}

void ExportOptionsPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The callback is taken out of the member before it runs, so a later hide does not call it
    // again, and it may itself set a new one through popUpBelow.
    if (auto closed = std::exchange(m_closed, {})) closed();
}

}  // namespace tovrin
