#pragma once
// The find bar of a document view: the query field, the mode label, the
// status line and the Previous Match, Next Match and Close Find buttons, in
// one row where that fits and in two otherwise (field and buttons, then mode
// and status). The field edits the session's query and takes focus on every
// present(); Return in it does not step (the buttons and Ctrl+G do).
//
//   auto* bar = new DocumentFindBar(find);   // shown while find.isPresented()
//
// Main thread only.

#include "Tovrin/documentviewer/document_find_session.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tovrin {

class NativeQueryTextField;

class DocumentFindBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalInset = 16;
    static constexpr int kVerticalInset = 8;
    static constexpr int kSpacing = 8;
    static constexpr int kRowSpacing = 6;
    static constexpr int kFieldMinimumWidth = 120;
    static constexpr int kFieldIdealWidth = 300;
    static constexpr int kFieldMinimumHeight = 24;

    explicit DocumentFindBar(DocumentFindSession& find, QWidget* parent = nullptr);

    bool isTwoRows() const { return m_twoRows; }
    NativeQueryTextField& field() const { return *m_field; }
    QLabel& modeLabel() const { return *m_mode; }
    QLabel& statusLabel() const { return *m_status; }
    QToolButton& previousButton() const { return *m_previous; }
    QToolButton& nextButton() const { return *m_next; }
    QToolButton& closeButton() const { return *m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void arrange(bool twoRows);
    int oneRowIdealWidth() const;

    QPointer<DocumentFindSession> m_find;
    NativeQueryTextField* m_field;
    QLabel* m_mode;
    QLabel* m_status;
    QWidget* m_buttons;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QHBoxLayout* m_firstRow;
    QHBoxLayout* m_secondRow;
    bool m_twoRows = false;
};

}  // namespace tovrin
