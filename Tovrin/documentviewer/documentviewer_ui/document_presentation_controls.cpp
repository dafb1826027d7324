/*
 * Presents the controller's view choices as two segmented pickers and a delimiter menu. The
 * choices themselves stay in the controller: each handler calls one setter and then refresh(),
 * which reads everything back and sets checks, texts and visibility. Nothing here subscribes to
 * the controller, so code that changes it by another route has to call refresh() itself.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_presentation_controls.h"

#include "Tovrin/design/design.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QAccessible>
#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace tovrin {

namespace {

// The button text, its accessible description and the menu items all take their names from here,
// so they match.
QString displayName(const QString& separator) {
    return QString::fromStdString(delimiterDisplayName(separator.toStdString()));
}

// A segmented picker of two checkable buttons, titled for help and accessibility.
QWidget* segmented(const char* title, const char* identifier, QToolButton* first, QToolButton* second, QWidget* parent) {
    // Takes over two buttons made without a parent and lays them out left to right in the order
    // given. The picker owns the buttons, the row and the group.
    auto* picker = new QWidget(parent);
    setAutomationIdentifier(picker, identifier);
    picker->setToolTip(QString::fromUtf8(title));
    picker->setAccessibleName(QString::fromUtf8(title));
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    // Exclusive means that checking one segment unchecks the other, and that clicking the checked
    // one cannot leave both off.
    group->setExclusive(true);
    for (QToolButton* button : {first, second}) {
        button->setParent(picker);
        button->setCheckable(true);
        button->setToolTip(picker->toolTip());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(button);
        row->addWidget(button);
    }
    return picker;
}

// Made without a parent because the member initialisers run before the pickers exist; segmented()
// adopts it later.
QToolButton* segment(const char* title) {
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(title));
    return button;
}

}  // namespace

QString DocumentPresentationControls::delimiterLabel(const QString& separator) {
    return QString::fromUtf8(DocumentPresentation::kDelimiterTitle) + QStringLiteral(": ") + displayName(separator);
}

DocumentPresentationControls::DocumentPresentationControls(DocumentViewerController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_rendered(segment(TovrinActionTitles::renderedDocument)),
      m_raw(segment(TovrinActionTitles::rawDocument)), m_text(segment(DocumentPresentation::kTextChoice)),
      m_table(segment(DocumentPresentation::kTableChoice)), m_delimiter(new QToolButton(this)),
      m_delimiterMenu(new QMenu(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mode = segmented(DocumentPresentation::kPresentationTitle, InteractionID::Viewer::documentMode, m_rendered, m_raw,
                       this);
    m_tableMode = segmented(DocumentPresentation::kShowAsTitle, InteractionID::Viewer::documentTableMode, m_text,
                            m_table, this);
    setAutomationIdentifier(m_delimiter, InteractionID::Viewer::documentDelimiter);
    m_delimiter->setToolTip(QString::fromUtf8(DocumentPresentation::kDelimiterTitle));
    m_delimiter->setAccessibleName(QString::fromUtf8(DocumentPresentation::kDelimiterTitle));
    m_delimiter->setPopupMode(QToolButton::InstantPopup);
    m_delimiter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_delimiter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_delimiter->setMenu(m_delimiterMenu);
    m_delimiterMenu->setTitle(QString::fromUtf8(DocumentPresentation::kDelimiterTitle));
    auto* options = new QActionGroup(m_delimiterMenu);
    options->setExclusive(true);
    for (const QString& separator : DocumentTableChoice::delimiterOptions()) {
        QAction* action = m_delimiterMenu->addAction(displayName(separator));
        action->setCheckable(true);
        // Keeps the raw separator beside the displayed name, since refresh() finds the item to
        // tick by comparing this value.
        action->setData(separator);
        options->addAction(action);
        // triggered comes from the user's choice and not from setChecked(), so the ticks set in
        // refresh() do not call the controller again. The separator is captured by value because
        // the loop's list is gone by then.
        connect(action, &QAction::triggered, this, [this, separator] {
            m_controller.setTableDelimiter(separator);
            refresh();
        });
    }
    for (QWidget* control : {static_cast<QWidget*>(m_mode), m_tableMode, static_cast<QWidget*>(m_delimiter)})
        row->addWidget(control, 0, Qt::AlignVCenter);

    // A click asks the controller; the checked segment then follows it.
    connect(m_rendered, &QToolButton::clicked, this, [this] {
        // Qt has already checked the clicked segment when this runs. If the controller keeps its
        // old state, refresh() moves the check back. The clicked signal is not sent by
        // setChecked(), so this does not loop.
        m_controller.setShowsRaw(false);
        refresh();
    });
    connect(m_raw, &QToolButton::clicked, this, [this] {
        m_controller.setShowsRaw(true);
        refresh();
    });
    connect(m_text, &QToolButton::clicked, this, [this] {
        m_controller.setShowsTextAsTable(false);
        refresh();
    });
    connect(m_table, &QToolButton::clicked, this, [this] {
        m_controller.setShowsTextAsTable(true);
        refresh();
    });
    // Sets the first checks, texts and visibility, which the code above leaves open.
    refresh();
}

void DocumentPresentationControls::refresh() {
    const bool choosable = m_controller.hasPresentationChoice();
    const bool raw = m_controller.showsRaw();
    m_mode->setVisible(choosable);
    // Qt ignores unchecking the checked button of an exclusive group, so the call that passes true
    // does the switch. Going from rendered to raw, the first line has no effect and the second
    // checks m_raw, which unchecks m_rendered.
    m_rendered->setChecked(!raw);
    m_raw->setChecked(raw);

    const DocumentTableControls table = m_controller.tableControls();
    m_tableMode->setVisible(table.showsModePicker);
    // Set even while the picker is hidden, so it is already right when it appears.
    m_text->setChecked(!m_controller.tableChoice().showsTextAsTable);
    m_table->setChecked(m_controller.tableChoice().showsTextAsTable);

    m_delimiter->setVisible(table.showsDelimiterMenu);
    // Label, description and tick all use the separator in effect.
    const QString separator = m_controller.tableChoice().effectiveSeparator();
    m_delimiter->setText(delimiterLabel(separator));
    m_delimiter->setAccessibleDescription(displayName(separator));
    // A separator that is not among the options leaves no item ticked, though the button still
    // names it.
    for (QAction* action : m_delimiterMenu->actions()) action->setChecked(action->data().toString() == separator);
    // With none of the three controls to show, the whole widget hides, so it takes no space in a
    // parent layout.
    setVisible(choosable || table.showsModePicker || table.showsDelimiterMenu);
}

}  // namespace tovrin
