/*
 * Shows the jobs of the centre as two lists and keeps them in step with it. refresh() reads the
 * active and settled records and matches them by job id against m_slots, moving, adding or
 * dropping slots in the two section layouts. A slot is an empty placeholder until
 * buildVisibleRows() finds it inside the viewport; refreshing, scrolling, showing and resizing all
 * lead to that check. While the panel is shown, a timer calls tick() to update the elapsed times.
 * The observer registered in the constructor is removed in the destructor.
 */
#include "Tovrin/jobsui/background_activity_panel.h"

#include "Tovrin/design/design.h"
#include "Tovrin/jobsui/background_activity_presentation.h"
#include "Tovrin/jobsui/background_activity_row.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace tovrin {

namespace {

// Placeholder height of a row that has not been built yet.
constexpr int kUnbuiltRowHeight = 96;

}  // namespace

// Holds one job's place in a section; builds its row on first sight.
class BackgroundActivityPanel::RowSlot final : public QWidget {
public:
    RowSlot(BackgroundActivityRecord record, BackgroundActivityPanel& panel) : m_record(std::move(record)), m_panel(panel) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The placeholder height keeps unbuilt slots from collapsing into the viewport together,
        // which would build them all at once. With 96 plus the row spacing of 8, each slot starts
        // 104 below the one before it, so only a handful are in view.
        setMinimumHeight(kUnbuiltRowHeight);
    }
    void setRecord(BackgroundActivityRecord record) {
        // The copy is updated even when there is no row yet, so a later build() starts from the
        // latest record.
        m_record = std::move(record);
        if (m_row) m_row->setRecord(m_record);
    }
    bool isBuilt() const { return m_row != nullptr; }
    BackgroundActivityRow* row() const { return m_row; }
    void build() {
        if (m_row) return;
        m_row = new BackgroundActivityRow(m_record, m_panel.m_models, m_panel.m_close, m_panel.m_now, this);
        layout()->addWidget(m_row);
        // From here the row's own layout decides the height, which may be less than the
        // placeholder's.
        setMinimumHeight(0);
    }

private:
    BackgroundActivityRecord m_record;
    // Read only in build(), for the models, the close callback and the clock the row needs.
    BackgroundActivityPanel& m_panel;
    BackgroundActivityRow* m_row = nullptr;
};

BackgroundActivityPanel::BackgroundActivityPanel(BackgroundActivityModels models, std::function<void()> close,
                                                 std::function<SystemTime()> now, QWidget* parent)
    : QWidget(parent), m_models(models), m_close(std::move(close)),
      m_now(now ? std::move(now) : std::function<SystemTime()>([] { return std::chrono::system_clock::now(); })) {
    setObjectName(QString::fromLatin1(InteractionID::Jobs::panel));
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    auto* label = new QHBoxLayout;
    label->setSpacing(5);
    label->addWidget(new TovrinSymbolLabel("clock.arrow.circlepath", TovrinColorRole::primaryText, QSize(16, 16)));
    auto* title = new QLabel(tr("Jobs"));
    tovrinFont(title, TovrinTypographyRole::sectionHeading);
    label->addWidget(title);
    header->addLayout(label);
    header->addStretch(1);
    m_count = new QLabel;
    tovrinFont(m_count, TovrinTypographyRole::metadata);
    tovrinForeground(m_count, TovrinColorRole::secondaryText);
    header->addWidget(m_count);
    m_clear = new QPushButton(tr("Clear"));
    tovrinFont(m_clear, TovrinTypographyRole::metadata);
    m_clear->setToolTip(tr("Remove completed, failed, cancelled, and interrupted Jobs history"));
    m_clear->setAccessibleName(tr("Clear Settled Jobs"));
    setAutomationIdentifier(m_clear, InteractionID::Jobs::clearSettled);
    // The click changes only the centre. The slots go when a later refresh() no longer finds their
    // records.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_models.center.clearSettled(); });
    header->addWidget(m_clear);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    tovrinForeground(divider, TovrinColorRole::separator);
    column->addWidget(divider);

    // refresh() picks the page by number: 0 is the empty state and 1 the list, so the order of the
    // two addWidget calls matters.
    m_content = new QStackedWidget;
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new TovrinSymbolLabel("clock.arrow.circlepath", TovrinColorRole::secondaryText, QSize(32, 32)),
                           0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(tr("No Jobs Yet"));
    tovrinFont(emptyTitle, TovrinTypographyRole::paneTitle);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(tr("Exports, merges, rescans, and other long-running work will appear here."));
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    tovrinForeground(emptyText, TovrinColorRole::secondaryText);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    emptyColumn->setContentsMargins(40, 0, 40, 0);
    m_content->addWidget(empty);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget;
    auto* sections = new QVBoxLayout(list);
    sections->setContentsMargins(14, 14, 14, 14);
    sections->setSpacing(16);
    // Writes the new widget and layout straight into the members passed by reference; refresh()
    // later hides the whole section through one and inserts slots through the other.
    auto makeSection = [&](const char* name, QWidget*& section, QVBoxLayout*& rows) {
        section = new QWidget;
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(8);
        // Section titles are plain, untranslated texts.
        auto* heading = new QLabel(QString::fromLatin1(name));
        tovrinFont(heading, TovrinTypographyRole::sectionHeading);
        tovrinForeground(heading, TovrinColorRole::secondaryText);
        sectionColumn->addWidget(heading);
        rows = new QVBoxLayout;
        rows->setSpacing(8);
        sectionColumn->addLayout(rows);
        sections->addWidget(section);
    };
    makeSection("Active", m_activeSection, m_activeRows);
    makeSection("Recent", m_recentSection, m_recentRows);
    // Takes up the spare height, so a short list stays at the top instead of being spread out.
    sections->addStretch(1);
    m_scroll->setWidget(list);
    m_content->addWidget(m_scroll);
    column->addWidget(m_content, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });

    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, [this] { tick(); });

    // The callback holds a guarded pointer, so a notification that finds the panel gone does
    // nothing.
    QPointer<BackgroundActivityPanel> self(this);
    m_observer = m_models.center.addObserver([self] {
        if (self) self->refresh();
    });
    // Comes last because it writes to the widgets made above. The panel is not visible yet, so
    // this places the slots but builds no rows; those wait for showEvent().
    refresh();
}

// The slots need no cleanup here: the layouts made them children of the section widgets, which
// delete them.
BackgroundActivityPanel::~BackgroundActivityPanel() { m_models.center.removeObserver(m_observer); }

// Null both for an unknown job and for a known one whose slot has not been in view yet.
BackgroundActivityRow* BackgroundActivityPanel::row(const Uuid& id) const {
    const auto it = m_slots.find(id);
    return it == m_slots.end() ? nullptr : it->second->row();
}

void BackgroundActivityPanel::refresh() {
    const BackgroundActivityCenter& center = m_models.center;
    const auto active = center.activeRecords();
    const auto settled = center.settledRecords();

    m_count->setVisible(!active.empty());
    m_count->setText(activeCountText(active.size()));
    // Asks for clearable records rather than settled ones, so a list holding only deferred jobs
    // leaves the button disabled.
    m_clear->setEnabled(anyClearable(center.records()));
    m_content->setCurrentIndex(active.empty() && settled.empty() ? 0 : 1);

    // Collects the ids seen by both passes; a slot whose id is not in it afterwards is stale.
    std::set<Uuid> present;
    auto place = [&](const std::vector<BackgroundActivityRecord>& records, QVBoxLayout* rows) {
        int index = 0;
        for (const auto& record : records) {
            present.insert(record.id);
            RowSlot* slot = nullptr;
            if (auto it = m_slots.find(record.id); it != m_slots.end()) {
                slot = it->second;
                slot->setRecord(record);
            } else {
                slot = new RowSlot(record, *this);
                m_slots.emplace(record.id, slot);
            }
            // Moving a slot keeps the widget (and its row's view states).
            if (rows->indexOf(slot) != index) {
                // The slot may come from either section, so it is taken out of both. When a job
                // finishes, its slot is not yet in the Recent layout, indexOf() gives -1, and the
                // same widget moves over. When [A, B] becomes [B, A], B moves from 1 to 0, which
                // leaves A at 1 with nothing to do.
                m_activeRows->removeWidget(slot);
                m_recentRows->removeWidget(slot);
                rows->insertWidget(index, slot);
            }
            ++index;
        }
    };
    place(active, m_activeRows);
    place(settled, m_recentRows);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        // Hiding takes the slot out of the layout's space at once, while the deferred deletion
        // keeps the object alive for any call still running in it.
        it->second->hide();
        it->second->deleteLater();
        it = m_slots.erase(it);
    }
    m_activeSection->setVisible(!active.empty());
    m_recentSection->setVisible(!settled.empty());
    buildVisibleRows();
}

void BackgroundActivityPanel::buildVisibleRows() {
    // refresh() also runs while the popover is closed; rows are then left unbuilt until the next
    // show.
    if (!isVisible()) return;
    // Applies pending layout changes first, so the positions measured below are the current ones.
    if (QWidget* list = m_scroll->widget()) list->layout()->activate();
    const QRect viewport = m_scroll->viewport()->rect();
    for (auto& [id, slot] : m_slots) {
        if (slot->isBuilt() || !slot->isVisibleTo(m_scroll->widget())) continue;
        // Mapping to the viewport already accounts for scrolling: a slot at 1040 in a list
        // scrolled by 800 lands at 240.
        const QRect placed(slot->mapTo(m_scroll->viewport(), QPoint(0, 0)), slot->size());
        if (placed.intersects(viewport)) slot->build();
    }
}

void BackgroundActivityPanel::tick() {
    const QRect viewport = m_scroll->viewport()->rect();
    for (auto& [id, slot] : m_slots) {
        BackgroundActivityRow* row = slot->row();
        // Skips slots without a row, jobs that are no longer active and slots in a hidden section;
        // the viewport test below drops those scrolled out of sight.
        if (!row || !row->record().isActive() || !slot->isVisible()) continue;
        const QRect placed(slot->mapTo(m_scroll->viewport(), QPoint(0, 0)), slot->size());
        if (placed.intersects(viewport)) row->refreshElapsed();
    }
}

void BackgroundActivityPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_ticker->start();
    // Layout settles after the show; build what is in view then.
    QTimer::singleShot(0, this, [this] { buildVisibleRows(); });
    // The direct call serves a reopened panel whose layout is already settled. Running twice does
    // no harm, since built slots are skipped.
    buildVisibleRows();
}

void BackgroundActivityPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the clock stops; the observer keeps the slots up to date while the panel is hidden.
    m_ticker->stop();
}

void BackgroundActivityPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    buildVisibleRows();
}

}  // namespace tovrin
