#pragma once
// The document viewer's toolbar row, rebuilt from the host and the
// controller on every refresh (it keeps no state of its own): Back (the
// labelled button, or the icon-only one when that does not fit), a divider,
// previous and next document with the file name while an item is selected,
// a flexible space, the presentation controls (Show As, Delimiter,
// Rendered/Raw), then Open in Default App (ordinary files with their facts
// only), Show in File Manager, and Move to Trash.
//
//   auto* toolbar = new DocumentViewerToolbar(host, controller, presentationControls);
//   toolbar->refresh();   // after every change of the host or the controller
//
// Main thread only.

#include <QWidget>

class QFrame;
class QHBoxLayout;

namespace tovrin {

class DocumentViewerController;
class DocumentViewerHost;
class ElidingLabel;
class FirstFittingRow;
class ViewerNavigationButtons;
class ViewerSymbolButton;
class ViewerTrashButton;

class DocumentViewerToolbar final : public QWidget {
    Q_OBJECT
public:
    // Its height, insets and spacing are the view's (DocumentViewerView::kToolbar…).
    static constexpr int kDividerHeight = 20;

    static constexpr const char* kPreviousHelp = "Previous Document (Left Arrow)";
    static constexpr const char* kNextHelp = "Next Document (Right Arrow)";
    static constexpr const char* kOpenHelp = "Open in Default App";
    static constexpr const char* kReveal = "Show in File Manager";

    DocumentViewerToolbar(DocumentViewerHost& host, DocumentViewerController& controller, QWidget* presentation,
                          QWidget* parent = nullptr);

    void refresh();

    FirstFittingRow* backButtons() const { return m_back; }
    ViewerNavigationButtons* navigation() const { return m_navigation; }
    ElidingLabel* fileName() const { return m_fileName; }
    ViewerSymbolButton* openButton() const { return m_open; }
    ViewerSymbolButton* revealButton() const { return m_reveal; }
    ViewerTrashButton* trashButton() const { return m_trash; }

private:
    DocumentViewerHost& m_host;
    DocumentViewerController& m_controller;
    FirstFittingRow* m_back;
    QFrame* m_divider;
    ViewerNavigationButtons* m_navigation;
    ElidingLabel* m_fileName;
    ViewerSymbolButton* m_open;
    ViewerSymbolButton* m_reveal;
    ViewerTrashButton* m_trash;
};

}  // namespace tovrin
