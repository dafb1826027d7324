#pragma once
// The document viewer's presentation controls: the Rendered/Raw picker
// ("Document Presentation", "viewer.document.mode") for the five kinds with
// that choice, the "Show As" Text/Table picker ("viewer.document.table-mode")
// for table-like plain text, and the "Delimiter" menu
// ("viewer.document.delimiter") while a table is shown. Each follows the
// controller; a click asks the controller, and the checked state then comes
// back from it.
//
//   auto* controls = new DocumentPresentationControls(controller);
//   toolbarLayout->addWidget(controls);
//   controls->refresh();   // after every change of the controller
//
// Main thread only.

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

namespace tovrin {

class DocumentViewerController;

class DocumentPresentationControls final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentPresentationControls(DocumentViewerController& controller, QWidget* parent = nullptr);

    void refresh();

    QWidget* modePicker() const { return m_mode; }
    QToolButton* renderedButton() const { return m_rendered; }
    QToolButton* rawButton() const { return m_raw; }
    QWidget* tableModePicker() const { return m_tableMode; }
    QToolButton* textButton() const { return m_text; }
    QToolButton* tableButton() const { return m_table; }
    QToolButton* delimiterButton() const { return m_delimiter; }
    QMenu* delimiterMenu() const { return m_delimiterMenu; }

    // "Delimiter: " and the separator's display name.
    static QString delimiterLabel(const QString& separator);

private:
    DocumentViewerController& m_controller;
    QWidget* m_mode;
    QToolButton* m_rendered;
    QToolButton* m_raw;
    QWidget* m_tableMode;
    QToolButton* m_text;
    QToolButton* m_table;
    QToolButton* m_delimiter;
    QMenu* m_delimiterMenu;
};

}  // namespace tovrin
