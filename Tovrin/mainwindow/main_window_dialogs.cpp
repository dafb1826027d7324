/*
 * Keeps at most one dialog matched to the request that the presenter currently reports. Property
 * changes lead to refresh(), which closes, builds or updates the dialog by comparing the request's
 * kind with m_kind, and then present() opens it if the window is visible. A Show event on the
 * window also reaches present(), so a dialog that had to wait or was hidden opens then.
 */
#include "Tovrin/mainwindow/main_window_dialogs.h"

#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/mainwindow/main_window_dialog_views.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/manage_tags_view.h"
#include "Tovrin/uikit/automation.h"

#include <QEvent>

namespace tovrin {

MainWindowDialogs::MainWindowDialogs(AppStateAreas& state, QWidget* window, QLocale locale)
    : QObject(window), m_state(state), m_window(window), m_presenter(state, std::move(locale)),
      m_probe(new Probe(QString::fromUtf8(kProbe), window)) {
    m_probe->setText(QStringLiteral("none"));
    m_sheets[DialogKind::manageTags] = [](AppStateAreas& s, QWidget* w) -> QDialog* { return new ManageTagsView(s.tags(), s.services().userTags(), w); };
    m_binder.bind(this, m_presenter.observedProperties(), [this] { refresh(); });
    m_binder.bind(m_probe, state.services().userTags(), {UserTagController::isPresentedKey}, [this] { refresh(); });
    window->installEventFilter(this);
    // Comes last so that a request already pending at construction finds the Manage Tags factory
    // and the probe in place.
    refresh();
}

MainWindowDialogs::~MainWindowDialogs() {
    // The window is also the parent of the dialogs built here; the QPointer turns null if one has
    // already been destroyed, which rules out a second delete.
    if (m_dialog) delete m_dialog.data();
}

void MainWindowDialogs::registerSheet(DialogKind kind, SheetFactory factory) {
    m_sheets[kind] = std::move(factory);
    // m_kind is recorded even when make() returned null, so a sheet registered while its request
    // is pending is caught here. closeCurrent() resets m_kind, which makes refresh() build again.
    if (m_kind == kind) {
        // Shown again with its new widget.
        closeCurrent();
        refresh();
    }
}

void MainWindowDialogs::refresh() {
    const std::optional<DialogRequest> request = m_presenter.current();
    if (!request) {
        closeCurrent();
        return;
    }
    // A second request of the same kind keeps the widget and goes through apply() below. A kind
    // without a widget is not made again on each refresh.
    if (m_kind != request->kind) {
        closeCurrent();
        m_kind = request->kind;
        m_dialog = make(*request);
        m_hosted = dynamic_cast<HostedDialog*>(m_dialog.data());
        m_probe->setText(QString::fromUtf8(dialogKindName(request->kind)));
    } else if (m_hosted && m_dialog) {
        m_hosted->apply(*request);
    }
    present();
}

void MainWindowDialogs::present() {
    if (m_dialog && !m_dialog->isVisible() && m_window->isVisible()) m_dialog->open();
}

void MainWindowDialogs::closeCurrent() {
    m_kind.reset();
    m_probe->setText(QStringLiteral("none"));
    // The members are emptied before the dialog is closed, so a nested refresh() sees no current
    // dialog. Deletion is deferred because the dialog's own handler may still be on the call
    // stack.
    QPointer<QDialog> dialog = m_dialog;
    HostedDialog* hosted = m_hosted;
    m_dialog.clear();
    m_hosted = nullptr;
    if (!dialog) return;
    if (hosted)
        hosted->closeByHost();
    else
        dialog->hide();
    dialog->deleteLater();
}

QDialog* MainWindowDialogs::make(const DialogRequest& request) {
    // Registered factories are asked first, so they can also replace the dialogs built below.
    if (const auto sheet = m_sheets.find(request.kind); sheet != m_sheets.end()) return sheet->second(m_state, m_window);
    switch (request.kind) {
    case DialogKind::mediaRename: return new MediaRenameSheet(m_presenter, request, m_window);
    case DialogKind::folderTrashHandoff:
    case DialogKind::trashConfirmation: return new TrashSheet(m_presenter, request, m_window);
    case DialogKind::momentWatchRename: return new MomentWatchRenameAlert(m_presenter, request, m_window);
    case DialogKind::momentWatchBuilder:
    case DialogKind::tagSheet:
    case DialogKind::manageTags:
    case DialogKind::mergeReview:
        // Their views plug in through registerSheet; until then nothing shows.
        return nullptr;
    default: break;
    }
    return new DialogAlert(m_presenter, request, m_window);
}

bool MainWindowDialogs::eventFilter(QObject* watched, QEvent* event) {
    // Qt already counts the window as visible when Show arrives, so the check in present() passes.
    if (watched == m_window && event->type() == QEvent::Show) present();
    return QObject::eventFilter(watched, event);
}

}  // namespace tovrin
