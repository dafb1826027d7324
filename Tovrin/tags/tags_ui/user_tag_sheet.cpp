#include "Tovrin/tags/tags_ui/user_tag_sheet.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

UserTagSheet::UserTagSheet(UserTagController& controller, QWidget* parent)
    : QDialog(parent, Qt::Sheet), m_controller(&controller), m_host(controller.presentationHost()),
      m_editor(&controller.sheet()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromUtf8(TovrinActionTitles::tags));
    setAutomationIdentifier(this, kIdentifier);
    setMinimumSize(420, 280);
    // The editor reads again when the tags change (a Moment made from a menu,
    // an undo, a revert).
    connect(&controller, &ObservableObject::changed, this, [this](PropertyId id) {
        if (!m_controller) return;
        if (id == UserTagController::stateKey) m_editor->adopt(m_controller->state());
        controllerChanged();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    m_view = new UserTagEditorView(*m_editor, false, true, {}, this);
    layout->addWidget(m_view);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setToolTip(QString::fromUtf8(kCancelHelp));
    setAutomationIdentifier(m_cancel, kCancelIdentifier);
    m_done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    setAutomationIdentifier(m_done, kDoneIdentifier);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (isForThisHost()) m_controller->finishSheet();
        else done(QDialog::Accepted);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &UserTagSheet::reject);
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
    // nothing happens and the sheet stays.
    m_controller->cancelSheet();
}

void UserTagSheet::controllerChanged() {
    if (!isForThisHost()) {
        if (isVisible()) done(QDialog::Accepted);
        return;
    }
    m_cancel->setEnabled(!m_controller->isBusy());
}

bool UserTagSheet::isForThisHost() const { return !m_ended && m_controller && m_controller->isPresenting(m_host); }

void UserTagSheet::endPresentation() {
    // Ended any other way than Done or Cancel: the changes stay.
    if (isForThisHost()) m_controller->setPresented(false);
    m_ended = true;
}

}  // namespace tovrin
