#pragma once
// A label and a link-style button that keep their whole text but draw it
// truncated when they get less room than it needs, so long titles, file
// names and paths never widen the panel or card that shows them. Drawn
// truncated, their tooltip is the whole text unless they were given one.
//
//   auto* path = new ElidingLabel(recordedPath);
//   path->setLineLimit(2);                      // wraps, then truncates in the middle
//   auto* open = new LinkButton(fileName);
//   open->setInkRole(TovrinColorRole::accent);  // linkText unless told
//   open->setIcon(symbolIcon("film", ink));
//
// Main thread only.

#include "Tovrin/design/color_role.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace tovrin {

// The text as it is drawn in `lines` lines of `width` pixels, wrapping at
// word boundaries (anywhere inside a word too long for a line): the whole
// text when it fits, otherwise truncated with "…" (in the middle, or at the
// end for Qt::ElideRight). One line is QFontMetrics::elidedText.
QString elidedText(const QString& text, const QFont& font, int width, int lines, Qt::TextElideMode mode);
// The number of lines the text wraps into at `width` (at least 1).
int wrappedLineCount(const QString& text, const QFont& font, int width);

class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    // At most this many lines (1 unless told); above 1 the label wraps and
    // reports its height for a width. Lines follow the label's horizontal
    // alignment.
    int lineLimit() const { return m_lineLimit; }
    void setLineLimit(int lines);
    // Qt::ElideMiddle unless told.
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    // What is drawn at the label's current width.
    QString shownText() const;
    // The tooltip shown: the one given, else the whole text while it is cut, else none.
    QString shownToolTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lineLimit > 1; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lineLimit = 1;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
};

// Flat, drawn in its ink role (the link colour unless told), truncated in
// the middle on one line, with its icon before the text when it has one;
// disabled it is drawn in the disabled text colour.
class LinkButton final : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    TovrinColorRole inkRole() const { return m_inkRole; }
    void setInkRole(TovrinColorRole role);
    // What is drawn at the button's current width.
    QString shownText() const;
    // As ElidingLabel's.
    QString shownToolTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int iconRoom() const;

    TovrinColorRole m_inkRole = TovrinColorRole::linkText;
};

}  // namespace tovrin
