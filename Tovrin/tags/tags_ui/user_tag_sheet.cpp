#include "Tovrin/tags/tags_ui/user_tag_sheet.h"

#include "Tovrin/design/design.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovrin {

UserTagSheet::UserTagSheet(UserTagController& controller, QWidget* parent)
    : QDialog(parent, Qt::Sheet), m_controller(&controller), m_host(controller.presentationHost()),
      m_editor(&controller.sheet()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromUtf8(TovrinActionTitles::tags));
    setAutomationIdentifier(this, kIdentifier);
    setFixedSize(kWidth, kHeight);
    // Tag changes made elsewhere (another window, an undo, a revert) reach
    // the editor while the sheet shows; the state it opened with is the
    // editor's own load.
    connect(&controller, &ObservableObject::changed, this, [this](PropertyId id) {
        if (!m_controller) return;
        if (id == UserTagController::stateKey && isVisible() && isForThisHost()) m_editor->adopt(m_controller->state());
        controllerChanged();
    });
    connect(m_editor, &ObservableObject::changed, this, [this](PropertyId) { refresh(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    m_title = new QLabel;
    tovrinFont(m_title, TovrinTypographyRole::sectionHeading);
    layout->addWidget(m_title);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view = new UserTagEditorView(*m_editor, false, true, {});
    scroll->setWidget(m_view);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);  // indeterminate
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 8);
    buttons->addWidget(m_progress, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    m_cancel->setToolTip(QString::fromUtf8(kCancelHelp));
    m_cancel->setAutoDefault(false);
    setAutomationIdentifier(m_cancel, InteractionID::Tags::cancel);
    m_done = new QPushButton(tr("Done"));
    m_done->setDefault(true);
    setAutomationIdentifier(m_done, InteractionID::Tags::done);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);

    connect(m_done, &QPushButton::clicked, this, [this] {
        if (isForThisHost()) m_controller->finishSheet();
        else done(QDialog::Accepted);
    });
    connect(m_cancel, &QPushButton::clicked, this, &UserTagSheet::reject);
    m_stateProbe = new Probe(QString::fromUtf8(kStateProbe), this);
    connect(this, &QDialog::finished, this, &UserTagSheet::endPresentation);
    controllerChanged();
}

UserTagSheet::~UserTagSheet() { endPresentation(); }

void UserTagSheet::reject() {
    // A presentation another view began since is not this sheet's to take back.
    if (!isForThisHost()) {
        done(QDialog::Rejected);
        return;
    }
    // Closes through the controller once the changes are back; while busy
    // the controller ignores it and the sheet stays.
    m_controller->cancelSheet();
}

void UserTagSheet::closeEvent(QCloseEvent* event) {
    // The window's own close is Cancel, refused while a change runs; the
    // sheet goes when the controller ends the presentation.
    if (isForThisHost()) {
        if (!m_controller->isBusy()) m_controller->cancelSheet();
        // A Cancel with nothing to take back has closed the sheet already.
        if (isVisible()) event->ignore();
        else event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void UserTagSheet::controllerChanged() {
    if (!isForThisHost()) {
        if (isVisible()) done(QDialog::Accepted);
        return;
    }
    refresh();
}

void UserTagSheet::refresh() {
    if (!m_controller) return;
    const bool busy = m_controller->isBusy();
    m_cancel->setEnabled(!busy);
    m_progress->setVisible(busy || m_editor->isLoading());
    m_stateProbe->setText(m_editor->isLoading() ? QStringLiteral("loading")
                          : busy               ? QStringLiteral("busy")
                                               : QStringLiteral("ready"));
    m_title->setText(m_editor->isEditingMoment() ? tr(kMomentTitle) : tr(kTitle));
}

bool UserTagSheet::isForThisHost() const { return !m_ended && m_controller && m_controller->isPresenting(m_host); }

void UserTagSheet::endPresentation() {
    // Ended any other way than Done or Cancel: the changes stay.
    if (isForThisHost()) m_controller->setPresented(false);
    m_ended = true;
}

}  // namespace tovrin
