#pragma once
// The multi-line editor of a Moment Watch rule: Return adds a line, Tab and
// Shift+Tab move between the sheet's controls, Escape asks the sheet to
// cancel, the Boolean operators stand out and the rule's first problem is
// underlined in the error colour. The styling lives in the text layout, so
// the text and its undo history never see it. It grows with its text
// between 120 and 180 high (260 when expanded).
//
//   auto* editor = new MomentWatchQueryEditor(saveShortcutText, sheet);
//   connect(editor, &MomentWatchQueryEditor::textEdited, [&](const QString& t) { model.setQuery(t); });
//   connect(editor, &MomentWatchQueryEditor::cancelRequested, [&] { flow.cancel(); });
//   editor->update(draftQuery, expanded, revealRequest);   // after every change of the sheet
//
// While an input method composes, the editor neither restyles, nor reports
// the text, nor takes Tab or Escape. Main thread only.

#include "Tovrin/searchresults/model/query_syntax_presentation.h"

#include <QPlainTextEdit>


class QSyntaxHighlighter;

namespace tovrin {

// The rule's syntax as the editor draws it: the query fields' derivation
// over the fields a rule may name (name, path, transcript, tag). Only its
// Boolean operators are emphasised, and its problem is underlined when it
// is at least one unit long.
QuerySyntaxPresentation momentWatchRuleSyntax(const QString& text);

// What a reveal selects: the problem clamped to a text of `length` units.
// A problem of no length (or past the end) gives an empty span, the caret's place.
QueryTextSpan momentWatchRevealSpan(const SearchQuerySourceRange& problem, std::int64_t length);

class MomentWatchQueryEditor final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kInset = 8;
    static constexpr int kMinimumHeight = 120;
    static constexpr int kMaximumHeight = 180;
    static constexpr int kExpandedHeight = 260;
    static constexpr const char* kAccessibleName = "Transcript Rule";

    // saveShortcutText: the shown form of the "Save Moment Watch" shortcut,
    // composed into the help text once, here.
    explicit MomentWatchQueryEditor(const QString& saveShortcutText, QWidget* parent = nullptr);
    ~MomentWatchQueryEditor() override;

    // The sheet's state reaches the editor: the bound text (replacing a
    // different one, the caret clamped to the new end), the expanded size and
    // the reveal counter (a new value selects the problem on the next turn).
    void update(const QString& boundText, bool expanded, int revealRequest);

    bool isExpanded() const { return m_expanded; }
    bool isComposing() const;
    // The height for a width: content-sized within the bounds, or expanded.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The styling passes run so far (composing skips them).
    int stylingPasses() const { return m_stylingPasses; }
    // The reveals carried out so far.
    int reveals() const { return m_reveals; }

    static QString helpText(const QString& saveShortcutText);

signals:
    // The user changed the text (never while composing, never by update()).
    void textEdited(const QString& text);
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Highlighter;

    void restyle();
    void edited();
    void fitHeight();

    Highlighter* m_highlighter;
    bool m_expanded = false;
    int m_revealedRequest = 0;
    bool m_applying = false;
    int m_stylingPasses = 0;
    int m_reveals = 0;
    QString m_composing;
};

}  // namespace tovrin
