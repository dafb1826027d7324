/*
 * Lays out and draws a strip of time ranges and answers the pointer over it. setContent stores the
 * input and keeps one button per range; relayout turns that into m_layout, which the painting, the
 * button geometry, the hover label and the probes read. Buttons report hovering by band id but
 * clicks and menus by range index, so m_buttons and m_ranges must stay in the same order. The
 * hover label belongs to the window, not the lane, so the lane itself has to move, hide and delete
 * it.
 */
#include "Tovrin/tags/tags_ui/tag_range_lane.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/range_lanes.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {

namespace {

constexpr double kBandRadius = 2;

// The 8-point strip of one band: it takes the clicks and the hovering; the
// lane paints the band under it.
class TagLaneBandButton final : public QAbstractButton {
public:
    // The index is fixed for the button's life, while the band id is replaced whenever another
    // range takes over that position.
    TagLaneBandButton(TagRangeLane* lane, std::size_t rangeIndex) : QAbstractButton(lane), m_lane(lane), m_index(rangeIndex) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    std::size_t rangeIndex() const { return m_index; }
    void setBandID(std::string id) { m_id = std::move(id); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it must be defined; the empty body lets
    // the band painted by the lane show through.
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent* event) override {
        m_lane->bandEntered(m_id);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_lane->bandLeft(m_id);
        QAbstractButton::leaveEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        m_lane->openMenu(m_index, event->globalPos());
        // Accepting keeps the event from going on to the parent widgets, which could open a second
        // menu.
        event->accept();
    }

private:
    TagRangeLane* m_lane;
    std::size_t m_index;
    std::string m_id;
};

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

TagRangeLane::TagRangeLane(QWidget* parent)
    : QWidget(parent),
      m_marker(new QWidget(this)),
      m_bandsProbe(new Probe(QString::fromUtf8(kTagRangeLaneBandsProbeID), this)),
      m_laneProbe(new Probe(QString::fromUtf8(kTagRangeLaneProbeID), this)),
      m_hoverProbe(new Probe(QString::fromUtf8(kTagRangeLaneHoverProbeID), this)) {
    setAutomationIdentifier(this, InteractionID::Viewer::tagLane);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(tagRangeLaneHeight(0));
    // The lane paints the marker; the child carries its help and label.
    m_marker->setAttribute(Qt::WA_NoSystemBackground);
    m_marker->hide();
}

// The label is a child of the window, so Qt does not delete it with the lane. If the window went
// first, the QPointer is null and the delete does nothing.
TagRangeLane::~TagRangeLane() { delete m_hoverLabel.data(); }

void TagRangeLane::setDesign(const TovrinDesignContext& design) {
    m_design = design;
    update();
}

void TagRangeLane::setContent(std::vector<ViewerTagRange> ranges, std::optional<double> pendingStart,
                              double duration) {
    if (ranges == m_ranges && pendingStart == m_pendingStart && duration == m_duration) return;
    if (ranges != m_ranges) {
        // Rows are assigned before the move below, which leaves the parameter without its ranges.
        m_lanes = assignRangeLanes(ranges);
        m_ranges = std::move(ranges);
        // One button a range, kept while the count stays.
        while (m_buttons.size() > m_ranges.size()) {
            delete m_buttons.back();
            m_buttons.pop_back();
        }
        while (m_buttons.size() < m_ranges.size()) {
            auto* button = new TagLaneBandButton(this, m_buttons.size());
            // The size is read before the push, so it equals the new button's slot: with two
            // buttons present, the third captures 2. Buttons come and go only at the end, so
            // captured indexes stay right.
            connect(button, &QAbstractButton::clicked, this, [this, index = m_buttons.size()] { seekTo(index); });
            m_buttons.push_back(button);
        }
        // Kept buttons are renamed too, since position i may now hold a different range.
        for (std::size_t i = 0; i < m_ranges.size(); ++i) {
            auto* button = static_cast<TagLaneBandButton*>(m_buttons[i]);
            const std::string id = m_ranges[i].id();
            button->setBandID(id);
            setAutomationIdentifier(button, text(tagLaneBandIdentifier(id)));
            button->setAccessibleName(text(tagLaneBandLabel(m_ranges[i])));
        }
    }
    // Both values are stored before the height changes, because a resize can run relayout at once
    // through resizeEvent. The explicit relayout below covers a change that leaves the height as
    // it was.
    m_pendingStart = pendingStart;
    m_duration = duration;
    setFixedHeight(tagRangeLaneHeight(rangeLaneCount(m_lanes)));
    relayout();
}

// Recomputes the geometry from the stored content and the current width, then brings the buttons,
// marker, label and probe into line with it.
void TagRangeLane::relayout() {
    m_layout = tagLaneLayout(m_ranges, m_lanes, m_pendingStart, m_duration, width());
    // A range may have no band in the layout; its button is hidden rather than removed, so indexes
    // still match m_ranges.
    std::vector<bool> drawn(m_buttons.size(), false);
    for (const TagLaneBand& band : m_layout.bands) {
        drawn[band.rangeIndex] = true;
        // toAlignedRect rounds outwards to whole pixels: a band from 10.3 to 14.7 gets a button
        // from 10 to 15, so no painted edge falls outside it.
        m_buttons[band.rangeIndex]->setGeometry(QRectF(band.left, band.frameTop(), band.width, kTagLaneBandFrameHeight)
                                                    .toAlignedRect());
    }
    QStringList identifiers;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setVisible(drawn[i]);
        if (drawn[i]) identifiers << automationIdentifier(m_buttons[i]);
    }
    m_laneProbe->setText(identifiers.join(QLatin1Char(';')));
    if (m_layout.markerX && m_pendingStart) {
        // A little wider than the capsule, so the pointer can find its help.
        m_marker->setGeometry(QRectF(*m_layout.markerX - 3, 0, 6, height()).toAlignedRect());
        m_marker->setToolTip(text(tagLaneMarkerHelp(*m_pendingStart)));
        m_marker->setAccessibleName(text(tagLaneMarkerLabel(*m_pendingStart)));
        m_marker->show();
        // Buttons made after the marker stack above it, so it is raised to keep its tool tip
        // within reach.
        m_marker->raise();
    } else {
        m_marker->hide();
    }
    placeHoverLabel();
    update();
}

void TagRangeLane::bandEntered(const std::string& id) {
    if (m_hovered == id) return;
    // The old id is kept so that the band losing its highlight is repainted along with the one
    // gaining it.
    const std::optional<std::string> was = std::exchange(m_hovered, id);
    placeHoverLabel();
    updateBands(was, m_hovered);
}

void TagRangeLane::bandLeft(const std::string& id) {
    // A band entered in the meantime keeps the label.
    if (m_hovered != id) return;
    const std::optional<std::string> was = std::exchange(m_hovered, std::nullopt);
    placeHoverLabel();
    updateBands(was, m_hovered);
}

// Either id may be empty, which matches no band; an id shared by several bands marks them all.
void TagRangeLane::updateBands(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Only the bands whose highlight changed are drawn again.
    QRegion dirty;
    for (const TagLaneBand& band : m_layout.bands)
        if (band.id == a || band.id == b)
            dirty += QRectF(band.left, band.top(), band.width, kTagLaneBandHeight).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!dirty.isEmpty()) update(dirty);
}

// Shows, moves or hides the label to suit m_hovered and the layout. It can be called at any time,
// and the label is built only when a band first needs it.
void TagRangeLane::placeHoverLabel() {
    const std::optional<TagLaneBand> band = isVisible() ? tagLaneHoveredBand(m_layout, m_hovered) : std::nullopt;
    if (!band) {
        if (m_hoverLabel) m_hoverLabel->hide();
        m_hoverProbe->setText(QString());
        return;
    }
    QWidget* host = window();
    // After a move to another window the label still hangs on the old one, so it is built again.
    // The two text labels are its children and go with it; both pointers are set anew here before
    // they are used below.
    if (!m_hoverLabel || m_hoverLabel->parentWidget() != host) {
        delete m_hoverLabel.data();
        auto* label = new QWidget(host);
        // Without this, a label appearing under the pointer would take the hovering from the band,
        // which would hide the label again.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutomationIdentifier(label, "viewer.tagLane.hoverLabel");
        tovrinCardBackground(label, false);
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(6);
        row->addWidget(new TovrinSymbolLabel("tag", TovrinColorRole::primaryText, QSize(11, 11), label));
        m_hoverNames = new QLabel(label);
        m_hoverTimes = new QLabel(label);
        for (QLabel* part : {m_hoverNames, m_hoverTimes}) {
            // Tag names are shown literally, even when they contain something that looks like
            // markup.
            part->setTextFormat(Qt::PlainText);
            part->setWordWrap(false);
            tovrinFont(part, TovrinTypographyRole::metadata);
            row->addWidget(part);
        }
        tovrinForeground(m_hoverTimes, TovrinColorRole::secondaryText);
        m_hoverLabel = label;
    }
    const ViewerTagRange& range = m_ranges[band->rangeIndex];
    m_hoverNames->setText(text(tagLaneHoverNames(range)));
    m_hoverTimes->setText(text(tagLaneHoverTimes(range)));
    m_hoverLabel->adjustSize();
    const QSize size = m_hoverLabel->sizeHint();
    const QPointF centre(tagLaneHoverLabelCentreX(*band, width()), kTagLaneHoverLabelCentreY);
    // Turns the centre into a corner, then into window coordinates: a centre x of 100 and a width
    // of 80 give a left edge of 60 in the lane.
    const QPoint topLeft = mapTo(host, (centre - QPointF(size.width() / 2.0, size.height() / 2.0)).toPoint());
    m_hoverLabel->setGeometry(QRect(topLeft, size));
    m_hoverLabel->show();
    m_hoverLabel->raise();
    m_hoverProbe->setText(m_hoverNames->text() + QStringLiteral(" \u00b7 ") + m_hoverTimes->text());
}

// Window coordinates can change without a relayout, so they are worked out at each paint and not
// stored with the layout.
void TagRangeLane::publishBands() {
    QStringList bands;
    for (const TagLaneBand& band : m_layout.bands) {
        const QPoint centre = mapTo(window(), QPointF(band.centreX(), band.centreY()).toPoint());
        bands << text(band.id) + QStringLiteral("@%1,%2").arg(centre.x()).arg(centre.y());
    }
    m_bandsProbe->setText(bands.join(QLatin1Char(';')));
}

void TagRangeLane::paintEvent(QPaintEvent* event) {
    // Drawn means laid out where it is: the bands' places as painted.
    publishBands();
    const TovrinDesignContext design = m_design ? *m_design : tovrinDesign(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor rest = appKitColor(TovrinColorRole::selection, design), lit = rest;
    rest.setAlphaF(0.55);
    lit.setAlphaF(0.9);
    const QRectF exposed = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    for (const TagLaneBand& band : m_layout.bands) {
        const QRectF shape(band.left, band.top(), band.width, kTagLaneBandHeight);
        if (!exposed.intersects(shape)) continue;
        painter.setBrush(m_hovered == band.id ? lit : rest);
        painter.drawRoundedRect(shape, kBandRadius, kBandRadius);
    }
    // Painted after the bands, so the marker lies over any band it crosses.
    if (m_layout.markerX) {
        painter.setBrush(appKitColor(TovrinColorRole::accent, design));
        const QRectF capsule(*m_layout.markerX - kTagLaneMarkerWidth / 2, 0, kTagLaneMarkerWidth, height());
        painter.drawRoundedRect(capsule, kTagLaneMarkerWidth / 2, kTagLaneMarkerWidth / 2);
    }
}

void TagRangeLane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// A move leaves the lane's own geometry alone, but the label is placed in window coordinates and
// has to follow.
void TagRangeLane::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeHoverLabel();
}

void TagRangeLane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHoverLabel();
}

void TagRangeLane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the lane does not hide a child of the window, so the label is hidden here.
    if (m_hoverLabel) m_hoverLabel->hide();
}

void TagRangeLane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new parent can mean a new window, and placeHoverLabel then rebuilds a showing label there.
    if (event->type() == QEvent::ParentChange) placeHoverLabel();
}

void TagRangeLane::seekTo(std::size_t rangeIndex) {
    if (rangeIndex < m_ranges.size() && m_onSeek) m_onSeek(m_ranges[rangeIndex].interval.startSeconds());
}

void TagRangeLane::openMenu(std::size_t rangeIndex, const QPoint& globalPosition) {
    if (rangeIndex >= m_ranges.size() || !m_menuBuilder) return;
    // The content is built on each opening, so it reflects the ranges as they are then. popup
    // returns at once, so the menu has to delete itself on closing.
    QMenu* menu = makeTaggedMomentMenu(m_menuBuilder(rangeIndex), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    emit menuOpened();
    menu->popup(globalPosition);
}

QSize TagRangeLane::sizeHint() const { return {240, tagRangeLaneHeight(rangeLaneCount(m_lanes))}; }

}  // namespace tovrin
