#pragma once
// The tag sheet in its least form: a window-modal dialog over the tag
// controller showing its sheet editor (loaded with the selections the sheet
// was opened for) in a tag editor view, Cancel and Done. Done keeps every
// change made while the sheet is open; Cancel, Escape and closing the
// window take them all back (refused while a change runs, when Cancel is
// disabled). The controller ending the presentation closes the sheet.
//
//   auto* sheet = new UserTagSheet(appState.userTags(), window);   // deletes itself when closed
//   sheet->open();
//
// Main thread only; the controller must outlive the sheet.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QPushButton;

namespace tovrin {

class UserTagController;
class UserTagEditor;
class UserTagEditorView;

class UserTagSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "tags.sheet";
    static constexpr char kDoneIdentifier[] = "tags.sheet.done";
    static constexpr char kCancelIdentifier[] = "tags.cancel";
    static constexpr char kCancelHelp[] = "Close without changing any tags";

    explicit UserTagSheet(UserTagController& controller, QWidget* parent = nullptr);
    ~UserTagSheet() override;

    UserTagEditor& editor() const { return *m_editor; }
    UserTagEditorView* editorView() const { return m_view; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Escape and the window's close: the sheet's Cancel, while it is this
    // sheet's presentation; the sheet closes once the controller says so.
    void reject() override;

private:
    bool isForThisHost() const;
    void endPresentation();
    void controllerChanged();

    QPointer<UserTagController> m_controller;
    std::optional<Uuid> m_host;  // the view the sheet was opened for
    bool m_ended = false;        // closed: a later presentation is another sheet's
    UserTagEditor* m_editor;     // the controller's sheet editor
    UserTagEditorView* m_view;
    QPushButton* m_cancel;
    QPushButton* m_done;
};

}  // namespace tovrin
