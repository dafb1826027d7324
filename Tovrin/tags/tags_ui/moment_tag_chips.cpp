/*
 * Turns a tag presentation into chip widgets in a flow layout, either as a live child widget or as
 * an off-screen one that paint() renders into a delegate's painter. setPresentation() is the one
 * place that builds chips, and it updates the accessible name with them. The chip list is
 * therefore empty exactly when the presentation has no names, and the size methods rely on that to
 * report zero.
 */
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"

#include "Tovrin/design/flow_layout.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QPainter>
#include <QRegion>
#include <QStringList>

#include <algorithm>

namespace tovrin {

namespace {

// Names found only in wholeFileTags do not count: that set just adds a detail to chips from the
// other two lists.
bool showsNothing(const std::optional<UserTagMatchPresentation>& presentation) {
    return !presentation || (presentation->tags.empty() && presentation->otherTags.empty());
}

}  // namespace

MomentTagChips::MomentTagChips(QWidget* parent) : MomentTagChips(std::nullopt, parent) {}

MomentTagChips::MomentTagChips(const std::optional<UserTagMatchPresentation>& presentation, QWidget* parent)
    : QWidget(parent), m_flow(new TovrinFlowLayout(this, 4, 4)) {
    m_flow->setContentsMargins(0, 0, 0, 0);
    setAutomationIdentifier(this, InteractionID::Tags::momentTags);
    setFocusPolicy(Qt::NoFocus);
    // Not Fixed vertically: that would cap the height at one row, whatever the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPresentation(presentation);
}

// Follows the chip order, so the tag beach with the other tag sunset gives "Tags: beach, sunset".
QString MomentTagChips::accessibilityLabel(const std::optional<UserTagMatchPresentation>& presentation) {
    if (showsNothing(presentation)) return {};
    QStringList names;
    for (const std::string& name : presentation->tags) names << QString::fromStdString(name);
    for (const std::string& name : presentation->otherTags) names << QString::fromStdString(name);
    return QStringLiteral("Tags: ") + names.join(QStringLiteral(", "));
}

void MomentTagChips::setPresentation(const std::optional<UserTagMatchPresentation>& presentation) {
    // m_built lets the constructor's call through even without a presentation, which equals the
    // default member; otherwise the accessible name and the visibility would not be set up.
    if (m_built && presentation == m_presentation) return;
    m_built = true;
    m_presentation = presentation;
    // The old chips are deleted at once, so a paint() in the same turn cannot draw them. Pointers
    // taken earlier from chips() dangle after this.
    for (UserTagChip* chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        delete chip;
    }
    m_chips.clear();
    if (!showsNothing(presentation)) {
        const auto add = [&](const std::string& name, UserTagChip::Emphasis emphasis) {
            const std::optional<QString> detail =
                presentation->wholeFileTags.contains(name) ? std::optional<QString>(QStringLiteral("Entire file"))
                                                           : std::nullopt;
            auto* chip = new UserTagChip(QString::fromStdString(name), detail, emphasis, std::nullopt, {}, this);
            m_flow->addWidget(chip);
            // At once, not on the layout's later turn: measured and drawn now.
            chip->show();
            m_chips << chip;
        };
        for (const std::string& name : presentation->tags) add(name, UserTagChip::Emphasis::identity);
        for (const std::string& name : presentation->otherTags) add(name, UserTagChip::Emphasis::quiet);
    }
    setAccessibleName(accessibilityLabel(presentation));
    // Nothing to show takes no room; a window of its own (a delegate's) keeps its visibility.
    if (parentWidget()) setVisible(!m_chips.isEmpty());
    // Makes a parent layout ask for the sizes again, since the new chips may wrap to another
    // number of rows.
    updateGeometry();
}

int MomentTagChips::heightForWidth(int width) const { return m_chips.isEmpty() ? 0 : m_flow->heightForWidth(width); }

QSize MomentTagChips::sizeHint() const { return m_chips.isEmpty() ? QSize(0, 0) : m_flow->sizeHint(); }

QSize MomentTagChips::minimumSizeHint() const { return m_chips.isEmpty() ? QSize(0, 0) : m_flow->minimumSize(); }

void MomentTagChips::paint(QPainter& painter, const QRect& rect) {
    if (m_chips.isEmpty() || rect.isEmpty()) return;
    // Caps the height at what the chips need: in a rectangle of 200 by 60 with chips 20 high, the
    // widget becomes 200 by 20 and is drawn at the top.
    const QSize size(rect.width(), std::min(rect.height(), heightForWidth(rect.width())));
    if (this->size() != size) resize(size);
    // A widget that is not shown gets no resize event until it is, so the layout is run by hand
    // before drawing.
    m_flow->activate();
    m_flow->setGeometry(QRect(QPoint(0, 0), size));
    painter.save();
    painter.translate(rect.topLeft());
    // DrawChildren alone leaves out the widget's background, so what the delegate painted beneath
    // stays visible between the chips.
    render(&painter, QPoint(), QRegion(QRect(QPoint(0, 0), size)), QWidget::DrawChildren);
    painter.restore();
}

}  // namespace tovrin
