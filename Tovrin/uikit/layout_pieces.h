#pragma once
// Small containers the window Parts keep asking for.
//
//   auto* toolbar = new FirstFittingRow;       // alternatives offered widest first
//   toolbar->addAlternative(fullRow);
//   toolbar->addAlternative(compactRow);       // shown when the full one does not fit
//
//   auto* info = new CollapsibleSection(tr("Info"), body, /*expanded=*/true);
//   auto* chip = new Pill(tr("Interview"), TovrinColorRole::accent);
//   auto* result = new ExportResultLine;        // an export's saved-files link and note
//   result->showResult(tr("Show 1 saved file in File Manager"), std::nullopt, false);
//   auto* card = new Card(/*prominent=*/false);  card->contentLayout()->addWidget(...);
//   auto* overlay = new OverlayContainer(player);  overlay->addPane(transcript, Qt::AlignRight | Qt::AlignBottom, 16);
//
// They draw with the design roles and keep no state of their own beyond
// what they show.

#include "Tovrin/design/color_role.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace tovrin {

class DisclosureToggle;
class ElidingLabel;
class LinkButton;

// Shows the first alternative whose preferred width fits, else the last.
class FirstFittingRow final : public QWidget {
    Q_OBJECT
public:
    explicit FirstFittingRow(QWidget* parent = nullptr);

    void addAlternative(QWidget* alternative);
    int alternativeCount() const { return static_cast<int>(m_alternatives.size()); }
    // The index shown, -1 without alternatives.
    int currentAlternative() const { return m_current; }
    QWidget* alternative(int index) const { return m_alternatives.at(static_cast<std::size_t>(index)); }

    // Off unless told: the row is as high as its highest alternative. On,
    // it is as high as the alternative it shows at a width, so arrangements
    // of several lines take their room only while they show.
    void setHeightFollowsChoice(bool follows);
    // The alternative shown at the width: the first whose ideal width fits, else the last.
    int alternativeFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_heightFollowsChoice; }
    int heightForWidth(int width) const override;

signals:
    void currentAlternativeChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void choose();

    std::vector<QWidget*> m_alternatives;
    int m_current = -1;
    bool m_heightFollowsChoice = false;
};

// A disclosure header over a body that shows only while expanded.
class CollapsibleSection final : public QWidget {
    Q_OBJECT
public:
    CollapsibleSection(const QString& title, QWidget* body, bool expanded = false, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // Announced by expandedChanged when it changes; the body opens animated
    // unless the design asks for reduced motion.
    void setExpanded(bool expanded);
    // Off: the body opens at once (the inspector's sections do not animate).
    void setAnimated(bool animated) { m_animated = animated; }
    DisclosureToggle* toggle() const { return m_toggle; }
    QWidget* body() const { return m_body; }

signals:
    void expandedChanged(bool expanded);

private:
    DisclosureToggle* m_toggle;
    QWidget* m_body;
    bool m_expanded;
    bool m_animated = true;
};

// A capsule chip: a short label on a light fill of its colour role.
class Pill final : public QLabel {
    Q_OBJECT
public:
    explicit Pill(const QString& text, TovrinColorRole role = TovrinColorRole::accent, QWidget* parent = nullptr);
    TovrinColorRole role() const { return m_role; }

private:
    TovrinColorRole m_role;
};

// What an export left, under the bar that started it: a link to the saved
// files and the service's note, at most two lines, in the error colour for
// a failure. Hidden while it has neither.
class ExportResultLine final : public QWidget {
    Q_OBJECT
public:
    explicit ExportResultLine(QWidget* parent = nullptr);
    void showResult(const std::optional<QString>& linkTitle, const std::optional<QString>& note, bool noteIsError);
    LinkButton* linkButton() const { return m_link; }
    ElidingLabel* noteLabel() const { return m_note; }

signals:
    void revealRequested();

private:
    LinkButton* m_link;
    ElidingLabel* m_note;
};

// A card surface with a column layout for its content.
class Card final : public QFrame {
    Q_OBJECT
public:
    explicit Card(bool prominent = false, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

// A base widget filling the container with floating panes above it, each
// kept at its alignment and margin as the container resizes.
class OverlayContainer final : public QWidget {
    Q_OBJECT
public:
    explicit OverlayContainer(QWidget* base = nullptr, QWidget* parent = nullptr);

    void setBase(QWidget* base);
    QWidget* base() const { return m_base; }
    void addPane(QWidget* pane, Qt::Alignment alignment, int margin = 0);
    void removePane(QWidget* pane);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QPointer<QWidget> widget;
        Qt::Alignment alignment;
        int margin;
    };
    void place();

    QPointer<QWidget> m_base;
    std::vector<Pane> m_panes;
};

}  // namespace tovrin
