/*
 * Edits a transcript rule as plain text, styles it in place and sizes the widget to its text. A
 * document change reaches edited(), which refits the height, restyles and emits textEdited; text
 * from outside comes in through update(), which writes it with m_applying set so that it is not
 * reported back. While an input method is composing, styling, outside text, reports and reveals
 * are all held off. The highlighter and the reveal both derive their ranges from the same parse,
 * so the selection shown matches the underlined problem.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/searchresults/query_syntax_painter.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tovrin {

QuerySyntaxPresentation momentWatchRuleSyntax(const QString& text) {
    return QuerySyntaxPresentation::derive(CanonicalSearchQueryParser::parse(text.toStdString()),
                                           CanonicalSearchCapabilities::transcriptQuery().supportedFields);
}

// Keeps the span inside the text. With length 10, a problem at 8 of length 5 gives {8, 10}, and
// one at 20 gives {10, 10}, a bare caret at the end.
QueryTextSpan momentWatchRevealSpan(const SearchQuerySourceRange& problem, std::int64_t length) {
    const std::int64_t start = std::clamp<std::int64_t>(problem.location, 0, std::max<std::int64_t>(length, 0));
    const std::int64_t extent = std::clamp<std::int64_t>(problem.length, 0, length - start);
    return {start, start + extent};
}

// The styling pass: formats of the layout, mapped from the whole text's
// ranges onto each block.
class MomentWatchQueryEditor::Highlighter final : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument* document, MomentWatchQueryEditor* editor) : QSyntaxHighlighter(document), m_editor(editor) {}

    // The snapshot and syntax must be set before rehighlight(), which runs highlightBlock() for
    // each block and reads both.
    void restyle() {
        m_snapshot = AppKitDesignSnapshot::capture(tovrinDesign(m_editor));
        m_syntax = momentWatchRuleSyntax(document()->toPlainText());
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override {
        // Qt also calls this by itself after an edit, so it can run before the first restyle() or
        // with the syntax of the previous one.
        if (!m_snapshot) return;
        const std::int64_t blockStart = currentBlock().position();
        const std::int64_t blockEnd = blockStart + text.size();
        // Cuts a whole-text range down to this block. For a block at 5 with 4 characters, the
        // range 3 to 8 becomes 5 to 8, formatted at block offsets 0 to 2.
        const auto apply = [&](std::int64_t start, std::int64_t end, const QTextCharFormat& format) {
            const std::int64_t from = std::max(start, blockStart);
            const std::int64_t to = std::min(end, blockEnd);
            if (to > from) {
                // Merged over what an earlier range of the same pass set.
                for (std::int64_t i = from; i < to; ++i) {
                    // setFormat() replaces what is there, so each character is merged singly; an
                    // operator inside the diagnostic keeps both its emphasis and its underline.
                    QTextCharFormat merged = this->format(int(i - blockStart));
                    merged.merge(format);
                    setFormat(int(i - blockStart), 1, merged);
                }
            }
        };
        // characterCount() includes the final paragraph separator, so an empty document gives 0
        // here.
        const std::int64_t length = document()->characterCount() - 1;
        for (const SearchQuerySyntaxToken& token : m_syntax.tokens) {
            if (token.role != SearchQuerySyntaxToken::Role::booleanOperator) continue;
            if (auto span = clampedQueryRange(token.sourceRange, length))
                apply(span->start, span->end, querySyntaxFormat(QuerySyntaxStyle::emphasized, *m_snapshot));
        }
        // A diagnostic of zero length draws nothing here, though update() can still reveal it as a
        // caret.
        if (m_syntax.diagnostic && m_syntax.diagnostic->range.length > 0)
            if (auto span = clampedQueryRange(m_syntax.diagnostic->range, length))
                apply(span->start, span->end, querySyntaxFormat(QuerySyntaxStyle::errorUnderline, *m_snapshot));
    }

private:
    MomentWatchQueryEditor* m_editor;
    std::optional<AppKitDesignSnapshot> m_snapshot;
    QuerySyntaxPresentation m_syntax;
};

QString MomentWatchQueryEditor::helpText(const QString& saveShortcutText) {
    return QStringLiteral("Enter a transcript rule. Return adds a line. ") + saveShortcutText +
           QStringLiteral(" saves. Tab moves to the next control.");
}

MomentWatchQueryEditor::MomentWatchQueryEditor(const QString& saveShortcutText, QWidget* parent)
    : QPlainTextEdit(parent), m_highlighter(new Highlighter(document(), this)) {
    setAutomationIdentifier(this, InteractionID::MomentWatch::builderQuery);
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    setAccessibleDescription(helpText(saveShortcutText));
    setToolTip(accessibleDescription());
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(kInset);
    tovrinFont(this, TovrinTypographyRole::body);
    tovrinForeground(this, TovrinColorRole::primaryText);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { edited(); });
    restyle();
    fitHeight();
}

MomentWatchQueryEditor::~MomentWatchQueryEditor() = default;

bool MomentWatchQueryEditor::isComposing() const {
    if (!m_composing.isEmpty()) return true;
    const QTextBlock block = textCursor().block();
    return block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

// A pass skipped during composition is made up by edited() or update() once the composition is
// over.
void MomentWatchQueryEditor::restyle() {
    if (isComposing()) return;
    ++m_stylingPasses;
    // Rehighlighting can make the document emit contentsChanged; the flag stops edited() from
    // calling back into this function. It is a plain flag, cleared at the end, so a caller must
    // not rely on it staying set across this call.
    m_applying = true;
    m_highlighter->restyle();
    m_applying = false;
}

void MomentWatchQueryEditor::edited() {
    if (m_applying) return;
    // The height follows the document even during composition; only styling and the report wait.
    fitHeight();
    if (isComposing()) return;
    const QString text = toPlainText();
    restyle();
    emit textEdited(text);
}

void MomentWatchQueryEditor::update(const QString& boundText, bool expanded, int revealRequest) {
    if (expanded != m_expanded) {
        m_expanded = expanded;
        fitHeight();
    }
    // Equal text is left alone, which keeps the caret, selection and undo steps when the owner
    // hands back what was just typed.
    if (!isComposing() && toPlainText() != boundText) {
        const int start = textCursor().selectionStart();
        m_applying = true;
        // One undoable replacement, so the user's own steps stay undoable.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.insertText(boundText);
        m_applying = false;
        QTextCursor caret(document());
        // The caret returns to the old selection start, cut to the new text: from 12 in a text of
        // 5 characters it goes to 5.
        caret.setPosition(std::min<int>(start, int(boundText.size())));
        setTextCursor(caret);
        fitHeight();
    }
    // The replacement above bypassed edited(), so the new text has to be styled here.
    restyle();
    if (revealRequest == m_revealedRequest) return;
    // A request counts as spent even when there is no diagnostic or the deferred step finds a
    // composition; only a different number asks again.
    m_revealedRequest = revealRequest;
    const QuerySyntaxPresentation syntax = momentWatchRuleSyntax(boundText);
    if (!syntax.diagnostic) return;
    const QueryTextSpan span = momentWatchRevealSpan(syntax.diagnostic->range, toPlainText().size());
    // After the sheet has finished this update; only while the editor lives.
    QTimer::singleShot(0, this, [self = QPointer<MomentWatchQueryEditor>(this), span] {
        if (!self || self->isComposing()) return;
        ++self->m_reveals;
        self->setFocus(Qt::OtherFocusReason);
        QTextCursor selection(self->document());
        selection.setPosition(int(span.start));
        selection.setPosition(int(span.end), QTextCursor::KeepAnchor);
        self->setTextCursor(selection);
        self->ensureCursorVisible();
    });
}

int MomentWatchQueryEditor::heightForWidth(int width) const {
    if (m_expanded) return kExpandedHeight;
    // Measured in a separate QTextDocument because the plain text layout of the editor reports its
    // height in lines, not pixels.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(AppKitDesignSnapshot::capture(tovrinDesign(this)).font(TovrinTypographyRole::body));
    measure.setPlainText(toPlainText());
    // A width of 300 wraps at 264; a measured height of 40.2 then becomes 41 + 24 = 65 before the
    // clamp.
    measure.setTextWidth(std::max(1, width - 36));
    const int height = int(std::ceil(measure.size().height())) + 24;
    return std::clamp(height, kMinimumHeight, kMaximumHeight);
}

QSize MomentWatchQueryEditor::sizeHint() const {
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize MomentWatchQueryEditor::minimumSizeHint() const { return {100, heightForWidth(std::max(width(), 200))}; }

void MomentWatchQueryEditor::fitHeight() {
    const int height = heightForWidth(width());
    // setFixedHeight() leads to resizeEvent() and back here; the comparison ends that loop once
    // the height has settled.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
    updateGeometry();
}

void MomentWatchQueryEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void MomentWatchQueryEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        // A new font, palette or style needs a fresh design snapshot, which restyle() captures.
        if (!m_applying) restyle();
    }
}

void MomentWatchQueryEditor::keyPressEvent(QKeyEvent* event) {
    if (!isComposing() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the key keeps it from the parent dialog, which would otherwise handle Escape
        // as well.
        event->accept();
        emit cancelRequested();
        return;
    }
    if (isComposing() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // The composition owns these; the sheet sees no cancel and no focus move.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MomentWatchQueryEditor::inputMethodEvent(QInputMethodEvent* event) {
    m_composing = event->preeditString();
    // A commit ends the composition first, so its text is styled and reported.
    QPlainTextEdit::inputMethodEvent(event);
}

bool MomentWatchQueryEditor::focusNextPrevChild(bool next) {
    // Returning false makes Qt pass Tab on to keyPressEvent(), which swallows it during
    // composition.
    if (isComposing()) return false;
    return QPlainTextEdit::focusNextPrevChild(next);
}

bool MomentWatchQueryEditor::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

// Pasted or dropped content enters without its formatting, and the insertion is reported through
// edited() like typing.
void MomentWatchQueryEditor::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) insertPlainText(source->text());
}

}  // namespace tovrin
