/*
 * Shows the active tag filter as a strip and turns clicks into actions on the browser's state.
 * Data flows one way: the binder runs refresh, which takes a snapshot of the models, keeps the
 * result in m_shown and fills the widgets from it. Clicks go through perform to m_calls and do not
 * edit the strip's content themselves. Widths are a separate path: SharingRow asks placeFlexible
 * to divide the space before it places anything, and refresh asks again after the texts change.
 */
#include "Tovrin/browserui/browser_tag_filter_bar_widget.h"

#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/browsercontent/browser_bars_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace tovrin {

namespace {

QString tagBarText(const std::string& text) { return QString::fromStdString(text); }

// A row of chips: no scroll bars, and the wheel scrolls it sideways.
class SidewaysScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // The chips' own size is reported, not the scroll area's general hint. With the Fixed vertical
    // policy set below, this makes the area as tall as its chips.
    QSize sizeHint() const override {
        const QWidget* content = widget();
        return content ? content->sizeHint() : QScrollArea::sizeHint();
    }
    // A minimum width of zero lets the area be squeezed below the width of its chips; the rest is
    // reached by scrolling.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        // A sideways delta wins and a vertical one is the fallback, so a plain mouse wheel works
        // too. A notch down of -120 adds 60 to the bar's value and moves the row right; setValue
        // stops at the ends of the range.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        // The event is accepted even at the end of the range, so the wheel does not go on to
        // scroll a parent widget.
        event->accept();
    }
};

// A row that lets its owner share out the width before it places the items,
// whether or not the bar has been shown (a picture is taken unshown).
class SharingRow final : public QHBoxLayout {
public:
    SharingRow(QWidget* parent, std::function<bool(int)> share) : QHBoxLayout(parent), m_share(std::move(share)) {}
    // The callback reports whether it changed any width. Only then are the cached size hints
    // dropped, so a pass that changes nothing does not invalidate the layout again.
    void setGeometry(const QRect& rect) override {
        // New widths are seen by this placement, not only by the next one.
        if (m_share && m_share(rect.width())) invalidate();
        QHBoxLayout::setGeometry(rect);
    }
    // The shared widths are whatever is left, so they ask for no minimum.
    QSize minimumSize() const override { return QSize(0, QHBoxLayout::minimumSize().height()); }

private:
    std::function<bool(int)> m_share;
};

// Checkable only: that exactly one segment is down comes from the exclusive button group the
// caller puts them in.
QToolButton* pickerSegment(const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tovrinFont(button, TovrinTypographyRole::metadata);
    return button;
}

}  // namespace

// The default calls are built over the same models that the snapshots read, so actions and display
// concern one state until setCalls replaces them.
BrowserTagFilterBarWidget::BrowserTagFilterBarWidget(const BrowserBarsModels& models, QWidget* parent)
    : QWidget(parent), m_models(models), m_calls(std::make_shared<AppStateBrowserBarCalls>(models)) {
    setAutomationIdentifier(this, InteractionID::TagFilter::bar);
    setFixedHeight(34);
    tovrinBackground(this, TovrinColorRole::content);

    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(16, 16);
    const QColor accent = appKitColor(TovrinColorRole::accent, tovrinDesign(this));
    QPixmap symbol = symbolPixmap(BrowserTagFilterBar::kSymbol, accent, QSize(16, 16), devicePixelRatioF());
    // The symbol table may know only the outlined form.
    if (symbol.isNull())
        symbol = symbolPixmap("line.3.horizontal.decrease.circle", accent, QSize(16, 16), devicePixelRatioF());
    m_symbol->setPixmap(symbol);

    m_picker = new QWidget(this);
    setAutomationIdentifier(m_picker, InteractionID::TagFilter::presentation);
    m_picker->setToolTip(QString::fromUtf8(BrowserTagFilterBar::kPickerToolTip));
    m_picker->setAccessibleName(QString::fromUtf8(BrowserTagFilterBar::kPickerLabel));
    auto* segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_files = pickerSegment(QStringLiteral("Files"), m_picker);
    m_moments = pickerSegment(QStringLiteral("Moments"), m_picker);
    for (QToolButton* button : {m_files, m_moments}) {
        button->setToolTip(m_picker->toolTip());
        segments->addWidget(button);
    }
    auto* group = new QButtonGroup(m_picker);
    group->setExclusive(true);
    group->addButton(m_files);
    group->addButton(m_moments);
    // A click asks the state; the checked segment then follows the state, so
    // put it back until the refresh says otherwise.
    connect(m_files, &QToolButton::clicked, this, [this] { perform(BrowserTagFilterAction::showFiles); });
    connect(m_moments, &QToolButton::clicked, this, [this] { perform(BrowserTagFilterAction::showMoments); });
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_summary = new ElidingLabel(QString(), this);
    m_summary->setElideMode(Qt::ElideRight);
    tovrinFont(m_summary, TovrinTypographyRole::metadata);
    tovrinForeground(m_summary, TovrinColorRole::secondaryText);
    // Its width is shared out by the row (placeFlexible), not by its hint.
    m_summary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_chipArea = new SidewaysScrollArea(this);
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is stretched to fill the viewport but not shrunk below its minimum, and that
    // overflow is what the wheel scrolls.
    m_chipArea->setWidgetResizable(true);
    m_chipArea->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_chips = new QWidget;
    m_chips->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(m_chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    m_chipArea->setWidget(m_chips);
    m_chipArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_fileCount = new QLabel(this);
    tovrinFont(m_fileCount, TovrinTypographyRole::metadata);
    tovrinForeground(m_fileCount, TovrinColorRole::secondaryText);
    m_fileCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_clear = new QToolButton(this);
    m_clear->setText(QString::fromUtf8(BrowserTagFilterBar::kClearTitle));
    m_clear->setIcon(symbolIcon(BrowserTagFilterBar::kClearSymbol, appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_clear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QString::fromUtf8(BrowserTagFilterBar::kClearToolTip));
    tovrinFont(m_clear, TovrinTypographyRole::metadata);
    setAutomationIdentifier(m_clear, InteractionID::TagFilter::clear);
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_clear, &QToolButton::clicked, this, [this] { perform(BrowserTagFilterAction::clear); });

    // Passing this as the parent installs the row as the widget's layout. placeFlexible casts
    // layout() back to QHBoxLayout, so the layout must stay a class derived from it.
    auto* row = new SharingRow(this, [this](int width) { return placeFlexible(width); });
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_picker, 0, Qt::AlignVCenter);
    row->addWidget(m_summary);
    row->addWidget(m_chipArea, 0, Qt::AlignVCenter);
    row->addWidget(m_fileCount, 0, Qt::AlignVCenter);
    // placeFlexible counts these 4 pixels in its fixed width, so the two numbers must change
    // together.
    row->addSpacing(4);
    // The stretch takes up the width left over, which holds Clear at the right edge.
    row->addStretch(1);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    // refresh touches the widgets and the row made above, so tracking starts only once they all
    // exist.
    m_binder.track(this, [this] { refresh(); });
}

BrowserTagFilterBarWidget::~BrowserTagFilterBarWidget() = default;

// A null pointer is allowed: clicks then change nothing, and perform still puts the segments back.
void BrowserTagFilterBarWidget::setCalls(std::shared_ptr<BrowserBarCalls> calls) { m_calls = std::move(calls); }

void BrowserTagFilterBarWidget::flush() { m_binder.flush(); }

void BrowserTagFilterBarWidget::refresh() {
    m_shown = browserTagFilterBar(browserTagFilterSnapshot(m_models));
    const BrowserTagFilterBar& bar = m_shown;
    m_picker->setVisible(bar.showsPicker);
    // Both calls are needed. Qt ignores unchecking the checked button of an exclusive group, so a
    // switch to Moments happens in the second line, when checking it releases Files.
    m_files->setChecked(!bar.pickerShowsMoments);
    m_moments->setChecked(bar.pickerShowsMoments);
    m_summary->setText(tagBarText(bar.summary));
    m_fileCount->setVisible(bar.fileCount.has_value());
    m_fileCount->setText(bar.fileCount ? tagBarText(*bar.fileCount) : QString());

    // Chips are rebuilt only when their list differs, so a change of summary or count leaves them
    // in place. m_shownChips starts without a value, which differs even from an empty list, so the
    // first refresh takes this branch.
    if (m_shownChips != bar.chips) {
        m_shownChips = bar.chips;
        // takeAt hands over the layout item but not the chip, so each is disposed of on its own.
        // deleteLater waits for the event loop, which keeps a chip alive if one of its own
        // handlers is still running.
        while (QLayoutItem* item = m_chipRow->takeAt(0)) {
            if (QWidget* chip = item->widget()) chip->deleteLater();
            delete item;
        }
        for (const BrowserTagFilterChip& chip : bar.chips) {
            auto* view = new UserTagChip(tagBarText(chip.name), std::nullopt, UserTagChip::Emphasis::identity,
                                         tagBarText(chip.removeLabel),
                                         [this, id = chip.tagID] { perform(BrowserTagFilterAction::removeTag, id); },
                                         m_chips);
            setAutomationIdentifier(view, tagBarText(chip.identifier));
            m_chipRow->addWidget(view);
        }
        m_chips->adjustSize();
    }
    // New texts can change the size hints while the bar's width stays the same, so the shares are
    // worked out here too and not only when the row is placed.
    placeFlexible(width());
}

// Takes the fixed parts off the bar's width, gives the chips what they ask for, and leaves the
// rest to the summary. If 224 pixels remain, chips wanting 180 get them all and a summary wanting
// 90 gets 44; chips wanting 300 get 224 and the summary 0.
bool BrowserTagFilterBarWidget::placeFlexible(int barWidth) {
    // The summary gives up width first, then the chips scroll.
    const auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    int fixed = margins.left() + margins.right() + 4;
    int shown = 0;
    for (QWidget* widget : {static_cast<QWidget*>(m_symbol), m_picker, static_cast<QWidget*>(m_fileCount),
                            static_cast<QWidget*>(m_clear)}) {
        // isHidden, unlike isVisible, does not depend on the window being shown, so the sum also
        // holds for a bar that is not on screen yet.
        if (widget->isHidden()) continue;
        fixed += widget->sizeHint().width();
        ++shown;
    }
    // The 2 stands for the summary and the chip area, which have gaps as well. With all four fixed
    // widgets shown, 8 * 6 = 48 pixels go to spacing.
    fixed += row->spacing() * (shown + 2);
    const int available = std::max(0, barWidth - fixed);
    const int chips = std::min(m_chips->sizeHint().width(), available);
    const int summary = std::min(m_summary->sizeHint().width(), available - chips);
    const int summaryWidth = std::max(0, summary);
    // setFixedWidth sets minimum and maximum alike, so the maximum tells the width given last
    // time. Returning here when nothing changed avoids asking for another layout.
    if (m_chipArea->maximumWidth() == chips && m_summary->maximumWidth() == summaryWidth) return false;
    m_chipArea->setFixedWidth(chips);
    m_summary->setFixedWidth(summaryWidth);
    return true;
}

void BrowserTagFilterBarWidget::perform(BrowserTagFilterAction action, const std::optional<Uuid>& tagID) {
    // The action works on a fresh snapshot, since m_shown may be older than the state until the
    // next refresh.
    if (m_calls) performBrowserTagFilterAction(browserTagFilterSnapshot(m_models), action, tagID, *m_calls);
    // The checked segment shows the state, not the click.
    m_files->setChecked(!m_shown.pickerShowsMoments);
    m_moments->setChecked(m_shown.pickerShowsMoments);
}

void BrowserTagFilterBarWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The divider lies over the bottom edge.
    QPainter painter(this);
    painter.setPen(appKitColor(TovrinColorRole::separator, tovrinDesign(this)));
    // The height is fixed at 34, so the line runs along y = 33, the last row of pixels.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace tovrin
