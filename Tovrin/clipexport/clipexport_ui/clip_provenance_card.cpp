/*
 * Builds a fixed column of widgets from one provenance value: a block per source, a divider, then
 * a grid of settings. All of it is built once in the constructor, from data the card owns, so new
 * data needs a new card. Whether a source has a resolved path decides both its header and its
 * rows: found sources get clickable widgets, missing ones plain dimmed text. Clicks on headers and
 * rows end in openSource, which posts the request to the viewers model instead of calling it
 * directly.
 */
#include "Tovrin/clipexport/clipexport_ui/clip_provenance_card.h"
#include "Tovrin/appstate/viewers/viewers_model.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/uikit/automation.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>

namespace tovrin {

namespace {

constexpr int kCardSpacing = 10;
constexpr int kGroupSpacing = 4;
constexpr int kEntryIndent = 2;
constexpr int kEntrySpacing = 6;
// Serves as both the grid column's minimum and the fixed width of each label, so the values start
// at the same x in every row.
constexpr int kLabelColumnWidth = 64;
constexpr QSize kSymbolSize(14, 14);

QString text(const std::string& value) { return QString::fromStdString(value); }

// The last component of a recorded path, trailing separators ignored.
QString fileName(const std::string& path) {
    // At least one character is kept, so "/m/talk.mov/" becomes "/m/talk.mov" while "/" stays "/".
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // The root has no filename component, so "/" falls back to the trimmed path and the header is
    // not blank.
    const std::string name = std::filesystem::path(trimmed).filename().string();
    return text(name.empty() ? trimmed : name);
}

QString timestamp(double seconds) { return text(MomentCitation::timestamp(seconds)); }

// Takes the design and pixel ratio from `near`, because the new label has no parent yet to inherit
// them from. The caller's layout gives the label its parent.
QLabel* symbolLabel(QWidget* near, std::string_view symbol, TovrinColorRole role) {
    auto* label = new QLabel;
    label->setPixmap(symbolPixmap(symbol, appKitColor(role, tovrinDesign(near)), kSymbolSize, near->devicePixelRatioF()));
    label->setFixedSize(kSymbolSize);
    return label;
}

QLabel* styledLabel(const QString& value, TovrinTypographyRole font, TovrinColorRole color) {
    auto* label = new QLabel(value);
    tovrinFont(label, font);
    tovrinForeground(label, color);
    return label;
}

// A plain-style button whose face is its own layout of labels: no bezel,
// the whole row takes the click, and a focus ring when focused.
class RowButton final : public QAbstractButton {
public:
    // Tab focus only: a click activates the row without moving keyboard focus to it, so the ring
    // shows for keyboard users.
    explicit RowButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The size follows the labels inside; with no layout yet the size is invalid, which Qt reads
    // as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves painting to its subclass. The labels paint themselves as child
    // widgets, so only the focus ring is left to draw here.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setPen(appKitColor(TovrinColorRole::focus, tovrinDesign(this)));
        // A one pixel outline reaches one pixel past the rectangle's width and height, so without
        // the adjustment the right and bottom edges would be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Drops the weekday and shortens the month name of the locale's long date.
QString abbreviatedDateFormat(const QLocale& locale) {
    // For example "dddd, MMMM d, yyyy" becomes "MMM d, yyyy". The order of day, month and year
    // stays the locale's own.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The patterns with separators go first: removing the bare "dddd" earlier would leave its
    // comma or space behind.
    for (const QString& weekday : {QStringLiteral("dddd, "), QStringLiteral("dddd "), QStringLiteral(", dddd"),
                                  QStringLiteral("dddd")})
        format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

}  // namespace

// The data is moved into the member before the body runs, and the body reads only m_data; the
// `data` parameter is moved from by then.
ClipProvenanceCard::ClipProvenanceCard(ViewersModel& viewers, ClipProvenanceData data, QWidget* parent)
    : QWidget(parent), m_viewers(&viewers), m_data(std::move(data)) {
    setObjectName(QStringLiteral("clip-provenance"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(kCardSpacing);
    card->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The group's position here becomes part of its automation identifiers, so those numbers
    // follow the order of first appearance in the origin.
    const auto groups = sourceGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) card->addWidget(sourceGroupView(groups[i], static_cast<int>(i)));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    tovrinForeground(divider, TovrinColorRole::separator);
    card->addWidget(divider);

    auto* settings = new QGridLayout;
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setHorizontalSpacing(kEntrySpacing);
    settings->setVerticalSpacing(kGroupSpacing);
    settings->setColumnMinimumWidth(0, kLabelColumnWidth);
    settings->setColumnStretch(1, 1);
    const auto addRow = [&](const QString& label, const QString& value) {
        // Read once, before either cell is added: the first addWidget makes the grid grow, and a
        // second read would put the value one row below its label.
        const int row = settings->rowCount();
        auto* name = styledLabel(label, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
        name->setFixedWidth(kLabelColumnWidth);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* shown = new ElidingLabel(value);
        shown->setLineLimit(2);
        shown->setElideMode(Qt::ElideRight);
        tovrinFont(shown, TovrinTypographyRole::metadata);
        tovrinForeground(shown, TovrinColorRole::primaryText);
        // The identifier ends in the visible label, so rewording a label such as "Cut" also
        // changes what automation has to look for.
        setAutomationIdentifier(shown, QStringLiteral("clip-provenance.value.") + label);
        settings->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        settings->addWidget(shown, row, 1, Qt::AlignTop);
    };
    // Without a recorded context only the export date is listed. An empty query is treated like an
    // absent one and gets no row.
    if (m_data.context) {
        const ClipOriginContext& context = *m_data.context;
        if (context.query && !context.query->empty())
            addRow(QStringLiteral("Query"), QStringLiteral("\u201C") + text(*context.query) + QStringLiteral("\u201D"));
        addRow(QStringLiteral("Cut"), text(clipProvenanceModeLabel(context.exportMode)));
        // Always a full stop, whatever the user's locale.
        addRow(QStringLiteral("Padding"), QString::asprintf("%.1fs", context.paddingSeconds));
    }
    addRow(QStringLiteral("Exported"), exportDateText(m_data.exportedAt, QLocale::system()));
    card->addLayout(settings);
}

// Returns a widget without a parent; adding it to the card's layout hands over ownership. The
// resolved path is looked up once per group and passed to each entry row, so header and rows agree
// on whether the source was found.
QWidget* ClipProvenanceCard::sourceGroupView(const SourceGroup& group, int groupIndex) {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kGroupSpacing);
    const std::optional<std::string> resolved = m_data.resolvedPath(group.path);
    const QString identifier = QStringLiteral("clip-provenance.source.%1").arg(groupIndex);

    if (resolved) {
        auto* header = new LinkButton(fileName(group.path));
        header->setInkRole(TovrinColorRole::accent);
        header->setIcon(symbolIcon("film", appKitColor(TovrinColorRole::accent, tovrinDesign(this)), kSymbolSize));
        header->setIconSize(kSymbolSize);
        tovrinFont(header, TovrinTypographyRole::metadata, QFont::Medium);
        header->setToolTip(QStringLiteral("Open the source at the first clipped moment"));
        setAutomationIdentifier(header, identifier);
        // Copied for the click handler, because the group is a local of the constructor and is
        // gone by the time of a click.
        const std::string path = *resolved;
        // A group is created together with its first entry, so front() exists. It is the first in
        // recorded order: entries starting at 9 and then 2 open at 9.
        const double start = group.entries.front().sourceStart;
        connect(header, &QAbstractButton::clicked, this, [this, path, start] { openSource(path, start); });
        // As wide as its label, narrower (cut in the middle) only when the card is.
        stack->addWidget(header, 0, Qt::AlignLeft);
    } else {
        auto* header = new QWidget;
        setAutomationIdentifier(header, identifier);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kGroupSpacing);
        // The card is passed rather than `header`, which is not yet part of the widget tree and so
        // has no design to inherit.
        line->addWidget(symbolLabel(this, "questionmark.square.dashed", TovrinColorRole::secondaryText));
        auto* name = new ElidingLabel(fileName(group.path));
        tovrinFont(name, TovrinTypographyRole::metadata, QFont::Medium);
        tovrinForeground(name, TovrinColorRole::secondaryText);
        line->addWidget(name, 1);
        stack->addWidget(header);
        auto* lastSeen = new ElidingLabel(QStringLiteral("Source not found. Last seen at ") + text(group.path));
        lastSeen->setLineLimit(2);
        tovrinFont(lastSeen, TovrinTypographyRole::caption);
        tovrinForeground(lastSeen, TovrinColorRole::tertiaryText);
        setAutomationIdentifier(lastSeen, identifier + QStringLiteral(".last-seen"));
        stack->addWidget(lastSeen);
    }
    for (std::size_t i = 0; i < group.entries.size(); ++i)
        stack->addWidget(entryRow(group.entries[i], resolved, groupIndex, static_cast<int>(i)));
    return view;
}

// Builds a button for a resolved source and an inert widget for a missing one, with the same
// labels in both. Plain labels leave mouse presses unhandled, so a click on the text reaches the
// button beneath.
QWidget* ClipProvenanceCard::entryRow(const ClipOriginEntry& entry, const std::optional<std::string>& resolved,
                                      int groupIndex, int entryIndex) {
    QWidget* row = resolved ? static_cast<QWidget*>(new RowButton) : new QWidget;
    setAutomationIdentifier(row, QStringLiteral("clip-provenance.entry.%1.%2").arg(groupIndex).arg(entryIndex));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kEntryIndent, 0, 0, 0);
    line->setSpacing(kEntrySpacing);
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(symbolLabel(this, "arrow.turn.down.right", TovrinColorRole::tertiaryText), 0, Qt::AlignVCenter);
    const QString start = timestamp(entry.sourceStart);
    line->addWidget(styledLabel(start + QStringLiteral(" \u2013 ") + timestamp(entry.sourceEnd),
                                TovrinTypographyRole::numericReadout, TovrinColorRole::primaryText),
                    0, Qt::AlignVCenter);
    line->addWidget(styledLabel(QStringLiteral("\u00B7 ") + timestamp(clipOriginEntryLength(entry)),
                                TovrinTypographyRole::caption, TovrinColorRole::secondaryText),
                    0, Qt::AlignVCenter);
    line->addStretch(1);
    // RowButton declares no Q_OBJECT, so qobject_cast cannot be used on it. The cast succeeds just
    // when `resolved` holds a path, which makes the dereference below valid.
    if (auto* button = dynamic_cast<RowButton*>(row)) {
        button->setToolTip(QStringLiteral("Open the source at ") + start);
        const std::string path = *resolved;
        const double seconds = entry.sourceStart;
        connect(button, &QAbstractButton::clicked, this, [this, path, seconds] { openSource(path, seconds); });
    } else {
        // The effect fades the row with its labels as a whole, and the row takes ownership of it.
        auto* faded = new QGraphicsOpacityEffect(row);
        faded->setOpacity(0.5);
        row->setGraphicsEffect(faded);
    }
    return row;
}

// The call is queued, so the click handler finishes before the viewers react, even if they replace
// this card. The lambda therefore holds copies and never `this`, and it tests the pointer again
// because the model may be gone when it runs.
void ClipProvenanceCard::openSource(const std::string& resolvedPath, std::optional<double> seconds) {
    if (!m_viewers) return;
    const QPointer<ViewersModel> viewers = m_viewers;
    const std::string from = m_data.mediaURL;
    QMetaObject::invokeMethod(
        viewers.data(),
        [viewers, resolvedPath, seconds, from] {
            if (viewers) viewers->openSourceWithViewerReturn(resolvedPath, seconds, from);
        },
        Qt::QueuedConnection);
}

QString ClipProvenanceCard::exportDateText(SystemTime date, const QLocale& locale) {
    // Fractions of a second are dropped. The conversion below yields local time, so the same
    // export can show another day or hour on a machine in another time zone.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

}  // namespace tovrin
