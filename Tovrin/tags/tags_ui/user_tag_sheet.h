#pragma once
// The tag sheet: a window-modal dialog of 460 × 420 over the tag
// controller, titled "Tag a Moment" while its editor edits one Moment (else
// "Tags"), showing the controller's sheet editor (loaded with the selections
// the sheet was opened for) in a tag editor view, a progress indicator while
// work runs, Cancel and Done. Done keeps every change made while the sheet
// is open; Cancel, Escape and closing the window take them all back (refused
// while a change runs, when Cancel is disabled). The sheet closes only when
// the controller ends the presentation. Tag changes made elsewhere while it
// shows reach its editor at once.
//
//   auto* sheet = new UserTagSheet(appState.userTags(), window);   // deletes itself when closed
//   sheet->open();
//
// Main thread only; the controller must outlive the sheet.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tovrin {

class Probe;
class UserTagController;
class UserTagEditor;
class UserTagEditorView;

class UserTagSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "tags.sheet";
    // "loading" while the editor loads the selections, "busy" while a change
    // runs, else "ready": what a test waits for before it types.
    static constexpr char kStateProbe[] = "tags.sheet.state";
    static constexpr char kCancelHelp[] = "Close without changing any tags";
    static constexpr char kMomentTitle[] = "Tag a Moment";
    static constexpr char kTitle[] = "Tags";
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 420;

    explicit UserTagSheet(UserTagController& controller, QWidget* parent = nullptr);
    ~UserTagSheet() override;

    UserTagEditor& editor() const { return *m_editor; }
    UserTagEditorView* editorView() const { return m_view; }
    QLabel* titleLabel() const { return m_title; }
    QProgressBar* progress() const { return m_progress; }
    Probe* stateProbe() const { return m_stateProbe; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Escape and the window's close: the sheet's Cancel, while it is this
    // sheet's presentation; the sheet closes once the controller says so.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool isForThisHost() const;
    void endPresentation();
    void controllerChanged();
    void refresh();

    QPointer<UserTagController> m_controller;
    std::optional<Uuid> m_host;  // the view the sheet was opened for
    bool m_ended = false;        // closed: a later presentation is another sheet's
    UserTagEditor* m_editor;     // the controller's sheet editor
    QLabel* m_title;
    UserTagEditorView* m_view;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_done;
    Probe* m_stateProbe;
};

}  // namespace tovrin
