#pragma once
// What ties a document find session to the windows that show documents:
//
// - DocumentFindWindowHost sits unseen in a document view. It hands the
//   shown document's text to the session on the next turn of the event loop,
//   only from a visible window and only from the window the bar was opened
//   in (any visible one while the bar is closed), and when that window
//   closes it unbinds the session, which closes the bar without moving focus.
// - DocumentFindActionsPublisher publishes the session's find commands
//   (DocumentFindActions and the three FocusedCommands) on the view through
//   the toolkit's focused values, refreshed on the next turn of the event
//   loop after the session changes.
// - WidgetFindResponders is the session's view of the key window and focus.
//
//   auto* host = new DocumentFindWindowHost(find, documentView);
//   host->setDocument(loaded);                                  // every time the view shows a document
//   new DocumentFindActionsPublisher(focused, documentView, find, [] { return true; });
//
// Main thread only.

#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/uikit/focused_values.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovrin {

class DocumentFindWindowHost final : public QWidget {
    Q_OBJECT
public:
    // Parented to the document view; never drawn, takes no space.
    DocumentFindWindowHost(DocumentFindSession& find, QWidget* documentView);
    ~DocumentFindWindowHost() override;

    // The document the view shows now, or none while nothing is loaded.
    void setDocument(std::optional<LoadedTextDocument> document);
    const std::optional<LoadedTextDocument>& document() const { return m_document; }
    QWidget* observedWindow() const { return m_window; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowMaybeMoved();
    void scheduleDocumentSync();
    void syncDocument();
    void windowClosing(QWidget* window);

    QPointer<DocumentFindSession> m_find;
    std::optional<LoadedTextDocument> m_document;
    QPointer<QWidget> m_window;
    bool m_syncQueued = false;
};

class DocumentFindActionsPublisher final : public QObject {
    Q_OBJECT
public:
    // canOpen says whether the view offers find for what it shows now.
    DocumentFindActionsPublisher(FocusedValues& focused, QWidget* view, DocumentFindSession& find,
                                 std::function<bool()> canOpen);
    // Republishes (after what canOpen reads has changed).
    void publish();

private:
    QPointer<FocusedValues> m_focused;
    QPointer<QWidget> m_view;
    QPointer<DocumentFindSession> m_find;
    std::function<bool()> m_canOpen;
    bool m_queued = false;
};

class WidgetFindResponders final : public DocumentFindResponders {
public:
    QObject* keyWindow() const override;
    QObject* firstResponder(QObject* window) const override;
    QObject* windowOf(QObject* responder) const override;
    void makeFirstResponder(QObject* window, QObject* responder) override;
};

}  // namespace tovrin
