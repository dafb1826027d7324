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
    : QDialog(parent, Qt::Sheet), m_controller(&controller), m_host(controller.presentationHost()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromUtf8(TovrinActionTitles::tags));
    setAutomationIdentifier(this, kIdentifier);
    setMinimumSize(420, 280);
    m_editor = new UserTagEditor(controller, this);
    m_editor->load(controller.sheetSelections());
    // The editor reads again when the tags change (a Moment made from a menu, say).
    connect(&controller, &ObservableObject::changed, this, [this](PropertyId id) {
        if (m_controller && id == UserTagController::stateKey) m_editor->applyControllerState(m_controller->state());
        if (m_controller && (id == UserTagController::isPresentedKey || id == UserTagController::presentationHostKey) &&
            !isForThisHost())
            close();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    m_view = new UserTagEditorView(*m_editor, false, true, {}, this);
    layout->addWidget(m_view);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    m_done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    setAutomationIdentifier(m_done, kDoneIdentifier);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(this, &QDialog::finished, this, &UserTagSheet::endPresentation);
}

UserTagSheet::~UserTagSheet() { endPresentation(); }

bool UserTagSheet::isForThisHost() const {
    return m_controller && m_controller->isPresenting(m_host);
}

void UserTagSheet::endPresentation() {
    // A presentation another view began since is not this sheet's to end.
    if (isForThisHost()) m_controller->setPresented(false);
}

}  // namespace tovrin
