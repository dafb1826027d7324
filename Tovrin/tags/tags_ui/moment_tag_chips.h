#pragma once
// The tags of one tag-matched Moment as a wrapping row of chips: the tags
// that made the match at full strength, then the Moment's other tags dimmer,
// each with the detail "Entire file" when the whole file carries it. No
// presentation, or one without tags, shows nothing.
//
//   auto* chips = new MomentTagChips(row);
//   chips->setPresentation(match.tagPresentation);
//
// The row is one accessible element, "Tags: " and every name joined by ", ",
// with the identifier "moment.tags". Item delegates draw it with paint().
// Main thread only.

#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/tags/user_tag_match_presentation.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tovrin {

class TovrinFlowLayout;

class MomentTagChips final : public QWidget {
    Q_OBJECT
public:
    explicit MomentTagChips(QWidget* parent = nullptr);
    explicit MomentTagChips(const std::optional<UserTagMatchPresentation>& presentation, QWidget* parent = nullptr);

    // Rebuilds the chips unless the presentation is the one shown.
    void setPresentation(const std::optional<UserTagMatchPresentation>& presentation);
    const std::optional<UserTagMatchPresentation>& presentation() const { return m_presentation; }

    // True when there is nothing to show.
    bool isEmpty() const { return m_chips.isEmpty(); }
    // In the order shown: the matched tags, then the other tags.
    const QList<UserTagChip*>& chips() const { return m_chips; }
    // "Tags: " + the names joined by ", "; empty when nothing is shown.
    static QString accessibilityLabel(const std::optional<UserTagMatchPresentation>& presentation);

    // Lays the chips out in `rect` (its width wraps them) and draws them
    // there, for item delegates that hold one of these off screen.
    void paint(QPainter& painter, const QRect& rect);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::optional<UserTagMatchPresentation> m_presentation;
    TovrinFlowLayout* m_flow;
    QList<UserTagChip*> m_chips;
    bool m_built = false;
};

}  // namespace tovrin
