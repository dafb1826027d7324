#pragma once
// The tag sheet in its least form: a window-modal dialog over the tag
// controller showing the tags of the selections it was opened for (the
// controller's sheetSelections) in a tag editor view, and Done. Closing it
// in any way ends the controller's presentation; the controller ending it
// closes the sheet.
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

    explicit UserTagSheet(UserTagController& controller, QWidget* parent = nullptr);
    ~UserTagSheet() override;

    UserTagEditor& editor() const { return *m_editor; }
    UserTagEditorView* editorView() const { return m_view; }
    QPushButton* doneButton() const { return m_done; }

private:
    bool isForThisHost() const;
    void endPresentation();

    QPointer<UserTagController> m_controller;
    std::optional<Uuid> m_host;  // the view the sheet was opened for
    UserTagEditor* m_editor;
    UserTagEditorView* m_view;
    QPushButton* m_done;
};

}  // namespace tovrin
