/*
 * Builds the help window: a topic list beside a scrolling page made from the chosen topic's
 * content. The selected topic lives in the shared HelpTopicSelection: a click in the list writes
 * it there, and its changed signal comes back to showTopic, which matches the list row and
 * replaces the page. A topic set from outside takes the same way back, so list, page and selection
 * stay in step. The helper functions make widgets without a parent, which pass to the layout they
 * are added to. The close button and the cancel key both end in dismiss.
 */
#include "Tovrin/shell/shell_ui/tovrin_help_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/shell/shell_ui/help_shortcut_grid.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

constexpr int kPagePadding = 24;
constexpr int kPageSpacing = 24;
constexpr int kHeaderSpacing = 16;
constexpr int kTitleSpacing = 6;
constexpr int kSectionSpacing = 12;
constexpr int kItemPadding = 16;
constexpr int kItemSpacing = 12;
constexpr int kHeaderSymbolFrame = 30;
constexpr int kItemSymbolFrame = 22;

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* selectableLabel(const QString& value, TovrinTypographyRole role, TovrinColorRole color, bool wraps) {
    auto* label = new QLabel(value);
    // Plain text keeps characters such as < as they are written; QLabel's default would guess
    // whether the string is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(wraps);
    tovrinFont(label, role);
    tovrinForeground(label, color);
    return label;
}

// The symbol centred in a column of its own width, at the top of its row.
QWidget* symbolColumn(const std::string& symbol, int frameWidth, int size) {
    auto* column = new QWidget;
    // The fixed width makes the words start at the same x whatever the symbol's own width. In an
    // item row that is 16 padding + 22 symbol column + 12 spacing = 50 px from the row's left
    // edge.
    column->setFixedWidth(frameWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TovrinSymbolLabel(symbol, TovrinColorRole::accent, QSize(size, size)), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return column;
}

QWidget* itemRow(const TovrinHelpItem& item) {
    auto* row = new QWidget;
    // The identifier is built from the title, so rewording a title changes it, and two items with
    // the same title share one.
    setAutomationIdentifier(row, QString::fromLatin1(TovrinHelpView::kItemPrefix) + text(item.title));
    row->setAccessibleName(text(item.title));
    row->setAccessibleDescription(text(item.detail));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kItemPadding, kItemPadding, kItemPadding, kItemPadding);
    line->setSpacing(kItemSpacing);
    // The symbol is as high as a line of body text, so it follows the font's size.
    const int symbolSize = QFontMetrics(tovrin::font(TovrinTypographyRole::body)).height();
    line->addWidget(symbolColumn(item.symbol, kItemSymbolFrame, symbolSize));
    auto* words = new QVBoxLayout;
    words->setSpacing(kTitleSpacing);
    words->addWidget(selectableLabel(text(item.title), TovrinTypographyRole::bodyEmphasized,
                                     TovrinColorRole::primaryText, true));
    words->addWidget(selectableLabel(text(item.detail), TovrinTypographyRole::body, TovrinColorRole::secondaryText,
                                     true));
    line->addLayout(words, 1);
    return row;
}

QWidget* sectionView(const TovrinHelpSection& section) {
    auto* view = new QWidget;
    setAutomationIdentifier(view, QString::fromLatin1(TovrinHelpView::kSectionPrefix) + text(section.title));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionSpacing);
    column->addWidget(selectableLabel(text(section.title), TovrinTypographyRole::sectionHeading,
                                      TovrinColorRole::primaryText, true));
    auto* card = new Card(/*prominent=*/false);
    QVBoxLayout* items = card->contentLayout();
    // The card's own margins are dropped because each row brings its 16 px of padding, which lets
    // the dividers run across the full content width.
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    for (std::size_t index = 0; index < section.items.size(); ++index) {
        // A divider goes before each row but the first: three items get two, a single item none.
        if (index > 0) {
            auto* divider = new TovrinColorSurface(TovrinColorRole::separator);
            setAutomationIdentifier(divider, TovrinHelpView::kDivider);
            divider->setFixedHeight(1);
            items->addWidget(divider);
        }
        items->addWidget(itemRow(section.items[index]));
    }
    column->addWidget(card);
    return view;
}

}  // namespace

// Turns the shortcut's shown text into the std::string that the help content takes. The topic
// pages and the shortcut grid are both given this function, so a shortcut reads the same in
// either.
std::string TovrinHelpView::keyLabel(const CommandShortcutPolicy::Shortcut& shortcut) {
    return linuxShortcutText(shortcut).toStdString();
}

TovrinHelpView::TovrinHelpView(HelpTopicSelection& topic, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      m_topic(&topic),
      m_dismiss(std::move(dismiss)),
      m_splitter(new QSplitter(Qt::Horizontal)),
      m_topicList(new QListWidget),
      m_content(new QScrollArea) {
    setWindowTitle(QStringLiteral("Tovrin Help"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_splitter);

    setAutomationIdentifier(m_topicList, InteractionID::Help::topicList);
    m_topicList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_topicList->setMinimumWidth(kSidebarMinimumWidth);
    m_topicList->setMaximumWidth(kSidebarMaximumWidth);
    m_topicList->setFrameShape(QFrame::NoFrame);
    m_topicList->setIconSize(QSize(16, 16));
    // Rows inset from the sidebar's edges, as a sidebar list draws them.
    m_topicList->setStyleSheet(QStringLiteral("QListWidget { padding: 8px 6px; }"
                                              "QListWidget::item { padding: 0 6px; border-radius: 6px; }"
                                              "QListWidget::item:selected { background: palette(highlight);"
                                              " color: palette(highlighted-text); }"));
    const QColor accent = appKitColor(TovrinColorRole::accent, tovrinDesign(this));
    // Rows are added in allCases order, and both the click handler and showTopic take a row number
    // as an index into that order. Sorting the list, or adding a row that is no topic, would
    // select the wrong page.
    for (TovrinHelpTopic each : allCases<TovrinHelpTopic>()) {
        QIcon icon = symbolIcon(symbol(each), accent);
        // On the selection's fill the symbol takes the selected text's colour.
        icon.addPixmap(symbolPixmap(symbol(each), palette().color(QPalette::HighlightedText), QSize(16, 16)),
                       QIcon::Selected);
        auto* row = new QListWidgetItem(icon, text(title(each)), m_topicList);
        row->setData(Qt::UserRole, static_cast<int>(each));
        row->setSizeHint(QSize(0, 28));
    }
    tovrinBackground(m_topicList, TovrinColorRole::recessed);

    setAutomationIdentifier(m_content, InteractionID::Help::content);
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tovrinBackground(m_content->viewport(), TovrinColorRole::content);

    m_splitter->addWidget(m_topicList);
    m_splitter->addWidget(m_content);
    m_splitter->setChildrenCollapsible(false);
    // Width gained by resizing goes to the page, while the sidebar keeps its size within its
    // minimum and maximum.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarIdealWidth, kDefaultWidth - kSidebarIdealWidth});

    // Connected after the rows are in, so filling the list can't write to the shared topic. Row -1
    // means no current row and leaves the topic as it is; row 0 is the first of allCases.
    connect(m_topicList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || !m_topic) return;
        m_topic->setSelectedTopic(allCases<TovrinHelpTopic>()[static_cast<std::size_t>(row)]);
    });
    // The property id is not looked at: the topic is read again on each change, which costs little
    // because showTopic skips the rebuild for a topic already shown.
    connect(&topic, &ObservableObject::changed, this, [this](PropertyId) {
        if (m_topic) showTopic(m_topic->selectedTopic());
    });

    // The window's own cancel key: no hidden control in the accessibility tree.
    auto* cancel = new QShortcut(QKeySequence::Cancel, this);
    cancel->setContext(Qt::WindowShortcut);
    connect(cancel, &QShortcut::activated, this, &TovrinHelpView::dismiss);

    // The signal reports later changes only, so the first page has to be asked for here.
    showTopic(topic.selectedTopic());
    resize(kDefaultWidth, kDefaultHeight);
}

void TovrinHelpView::showTopic(TovrinHelpTopic topic) {
    // Worked out before m_shownTopic is overwritten; afterwards the two would compare equal and
    // the page would never change. The test for a missing widget covers the first call, when the
    // topic may equal m_shownTopic's starting value.
    const bool rebuilds = topic != m_shownTopic || !m_content->widget();
    m_shownTopic = topic;
    constexpr auto topics = allCases<TovrinHelpTopic>();
    // The reverse of the click handler's lookup: the third of allCases gives row 2.
    const int row = static_cast<int>(std::find(topics.begin(), topics.end(), topic) - topics.begin());
    if (m_topicList->currentRow() != row) {
        // Without the blocker, moving the row would emit currentRowChanged and write the topic
        // back while its own change is being handled. After a click the row already matches and
        // this step is skipped.
        const QSignalBlocker quiet(m_topicList);
        m_topicList->setCurrentRow(row);
    }
    if (!rebuilds) return;
    // The scroll area owns its widget and deletes the former page here, so no pointer into a page
    // may be kept across a topic change.
    m_content->setWidget(buildPage(topic));
    // A new page starts at its top instead of at the former page's scroll position.
    m_content->verticalScrollBar()->setValue(0);
}

QWidget* TovrinHelpView::buildPage(TovrinHelpTopic topic) {
    const TovrinHelpTopicContent page = helpTopicContent(topic, &TovrinHelpView::keyLabel);
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    column->setSpacing(kPageSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    // Symbol, title and summary stand in a widget of their own, so one accessible name and
    // description cover them together, with the close button outside.
    auto* identity = new QWidget;
    identity->setAccessibleName(text(title(topic)));
    identity->setAccessibleDescription(text(page.summary));
    auto* identityLine = new QHBoxLayout(identity);
    identityLine->setContentsMargins(0, 0, 0, 0);
    identityLine->setSpacing(kHeaderSpacing);
    const int titleSize = QFontMetrics(tovrin::font(TovrinTypographyRole::windowTitle)).height();
    identityLine->addWidget(symbolColumn(symbol(topic), kHeaderSymbolFrame, titleSize));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(kTitleSpacing);
    titles->addWidget(selectableLabel(text(title(topic)), TovrinTypographyRole::windowTitle,
                                      TovrinColorRole::primaryText, true));
    titles->addWidget(selectableLabel(text(page.summary), TovrinTypographyRole::body, TovrinColorRole::secondaryText,
                                      true));
    identityLine->addLayout(titles, 1);
    header->addWidget(identity, 1, Qt::AlignTop);
    header->addSpacing(12);
    // The Getting Started page alone carries a close button; on the other pages the cancel key
    // does the same.
    if (topic == TovrinHelpTopic::gettingStarted) {
        auto* close = new QPushButton(QString::fromLatin1(kCloseTitle));
        setAutomationIdentifier(close, InteractionID::Help::closeGettingStarted);
        close->setToolTip(QString::fromLatin1(kCloseToolTip));
        connect(close, &QPushButton::clicked, this, &TovrinHelpView::dismiss);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    for (const TovrinHelpSection& section : page.sections) column->addWidget(sectionView(section));
    if (topicShowsShortcutGrid(topic))
        column->addWidget(new HelpShortcutGrid(helpShortcutGroups(), &TovrinHelpView::keyLabel));
    // The scroll area stretches a short page to the viewport's height. The stretch takes up the
    // spare space, so the sections stay at the top instead of spreading out.
    column->addStretch(1);
    return view;
}

void TovrinHelpView::dismiss() {
    // An owner's callback decides how to close and replaces the default. Without one the enclosing
    // top-level window is closed, which is this view itself when it has no parent.
    if (m_dismiss) {
        m_dismiss();
        return;
    }
    window()->close();
}

}  // namespace tovrin
