#pragma once
// The library window's sheets and alerts: whatever the state's pending
// members ask for (DialogPresenter) is shown window-modal over the window,
// one at a time, and goes when its member has gone. A watching dialog left
// by Escape or a close stays, and is shown again whenever the window is.
// The probe "main-window.dialog" names the kind shown ("none" when none).
//
//   auto* dialogs = new MainWindowDialogs(state, window);   // owned by the window
//   dialogs->registerSheet(DialogKind::mergeReview, [](AppStateAreas& s, QWidget* w) { return new MergeReviewSheet(s, w); });
//
// Sheets of other views plug in by kind; a kind without its sheet shows
// nothing while its member is pending. Main thread only.

#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/observation/binder.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tovrin {

class HostedDialog;
class Probe;

class MainWindowDialogs final : public QObject {
    Q_OBJECT
public:
    static constexpr char kProbe[] = "main-window.dialog";
    // A sheet's own widget, parented to the window; it clears its member itself.
    using SheetFactory = std::function<QDialog*(AppStateAreas& state, QWidget* window)>;

    MainWindowDialogs(AppStateAreas& state, QWidget* window, QLocale locale = QLocale());
    ~MainWindowDialogs() override;

    DialogPresenter& presenter() { return m_presenter; }
    // Replaces the sheet of that kind (the Manage Tags sheet is there from the start).
    void registerSheet(DialogKind kind, SheetFactory factory);
    // The kind whose member is shown, and its widget (null for a kind without one).
    std::optional<DialogKind> shownKind() const { return m_kind; }
    QDialog* currentDialog() const { return m_dialog.data(); }
    // Follows the members now (also what every change of them does on its next turn).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeCurrent();
    QDialog* make(const DialogRequest& request);
    void present();

    AppStateAreas& m_state;
    QWidget* m_window;
    DialogPresenter m_presenter;
    Binder m_binder;
    Probe* m_probe;
    std::map<DialogKind, SheetFactory> m_sheets;
    std::optional<DialogKind> m_kind;
    QPointer<QDialog> m_dialog;
    HostedDialog* m_hosted = nullptr;  // m_dialog as one of ours; null for a plugged-in sheet
};

}  // namespace tovrin
