/*
 * Shows tagged Moments as collapsible groups and turns clicks into changes of m_choice or calls on
 * m_actions. The binder watches the editor, its controller and m_choice, and calls
 * refreshFromEditor, which updates the choice, rebuilds or restyles the widgets, and then opens or
 * closes the range editor. Widgets are rebuilt only when the groups, the open rows or the kind of
 * row change; highlights, icons and descriptions go through restyle. Callbacks keep ids or copies,
 * not group pointers, since the groups can be replaced between building a widget and clicking it.
 */
#include "Tovrin/tags/tags_ui/tagged_moments_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/context_menu.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

namespace Tags = InteractionID::Tags;

constexpr int kSymbolSize = 14;
const TovrinShape kRowShape = TovrinShape::roundedRectangle(8);

QString text(const std::string& value) { return QString::fromStdString(value); }

QString countText(std::size_t count) {
    return count == 1 ? QStringLiteral("1 Moment") : QString::number(count) + QStringLiteral(" Moments");
}

// A Moment of no length shows one time code: 30 to 30 gives "00:30", while 30 to 45.5 gives
// "00:30–00:45.5". The comparison is exact, so times that differ only slightly still give a range.
QString rowText(const MomentInterval& range) {
    if (range.startSeconds() == range.endSeconds()) return text(preciseTimeCode(range.startSeconds()));
    return text(preciseTimeCode(range.startSeconds())) + QChar(0x2013) + text(preciseTimeCode(range.endSeconds()));
}

// " Moment 00:30 to 00:45.5" after a verb and the tag's name.
QString momentLabel(const QString& verb, const UserTag& tag, const MomentInterval& range) {
    return verb + QLatin1Char(' ') + text(tag.name.display()) + QStringLiteral(" Moment ") +
           text(preciseTimeCode(range.startSeconds())) + QStringLiteral(" to ") +
           text(preciseTimeCode(range.endSeconds()));
}

// Makes an empty slot that showSymbol fills later. The fixed size keeps the header from shifting
// when the symbol changes, and mouse events pass through so that a click on the symbol reaches the
// header button.
QLabel* symbolLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(kSymbolSize, kSymbolSize);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void showSymbol(QLabel* label, std::string_view symbol, TovrinColorRole role) {
    label->setPixmap(symbolPixmap(symbol, appKitColor(role, tovrinDesign(label)), QSize(kSymbolSize, kSymbolSize),
                                  label->devicePixelRatioF()));
}

}  // namespace

// The pointers do not own: the widgets belong to the tree under m_body. remove is set before a Row
// is stored and is used without a null check, whereas open must be tested.
struct TaggedMomentsSection::Row {
    ChosenRange value;
    QWidget* widget = nullptr;
    QPushButton* open = nullptr;  // none: plain text stands in
    QToolButton* remove = nullptr;
};

// Holds what restyle needs to update a group in place. expanded and headerLabel record the state
// the widgets were built with, and rows stays empty for a collapsed group.
struct TaggedMomentsSection::GroupView {
    Uuid tagID;
    QWidget* widget = nullptr;
    QPushButton* header = nullptr;
    QLabel* chevron = nullptr;
    QLabel* playMark = nullptr;
    bool expanded = false;
    QString headerLabel;
    std::vector<Row> rows;
};

// m_actions is built from m_choice, so m_choice must stay declared before it. The binder is
// declared last and is therefore destroyed first, before the choice it watches.
TaggedMomentsSection::TaggedMomentsSection(UserTagEditor& editor, bool compact, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_compact(compact), m_actions(editor, m_choice),
      m_column(new QVBoxLayout(this)), m_title(new QLabel(this)) {
    setObjectName(QStringLiteral("tags.editor.moments"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_title->setTextFormat(Qt::PlainText);
    tovrinFont(m_title, TovrinTypographyRole::metadata);
    tovrinForeground(m_title, TovrinColorRole::secondaryText);
    m_column->addWidget(m_title, 0, Qt::AlignLeft);

    // Bound once the title and layout exist, because refreshFromEditor uses both. State newly read
    // there needs its key in this list, or a change of it would not by itself refresh the section.
    m_binder.bind(this,
                  {{editor,
                    {UserTagEditor::selectionKey_, UserTagEditor::stateKey, UserTagEditor::isLoadingKey,
                     UserTagEditor::targetsKey, UserTagEditor::mediaDurationKey, UserTagEditor::rangeStartKey,
                     UserTagEditor::rangeEndKey, UserTagEditor::errorMessageKey}},
                   {editor.controller(), {UserTagController::isBusyKey}},
                   {m_choice,
                    {TaggedMomentChoice::expandedTagsKey, TaggedMomentChoice::chosenRangesKey,
                     TaggedMomentChoice::retimingKey}}},
                  [this] { refreshFromEditor(); });
    refreshFromEditor();
}

TaggedMomentsSection::~TaggedMomentsSection() {
    // The popover's onDone must not reach a section being torn down.
    if (m_rangeEditor) m_rangeEditor->onDone = {};
}

void TaggedMomentsSection::setActiveRanges(std::set<MomentInterval> ranges) {
    if (ranges == m_activeRanges) return;
    m_activeRanges = std::move(ranges);
    restyle();
}

void TaggedMomentsSection::setPlayhead(std::optional<double> seconds) { m_actions.setPlayhead(seconds); }

void TaggedMomentsSection::setOnSelectedMomentChange(TaggedMomentChoice::MomentReport report) {
    m_choice.onSelectedMomentChange = std::move(report);
}

// The popover object stays after it hides, until syncRangeEditor drops it, so visibility is tested
// as well.
MomentRangeEditorPopover* TaggedMomentsSection::rangeEditor() const {
    return m_rangeEditor && m_rangeEditor->isVisible() ? m_rangeEditor : nullptr;
}

// The result points into m_choice's own groups and holds only until these change. Handlers
// therefore look the group up by id each time and give up on null, which means the tag is no
// longer listed.
const TaggedMomentChoice::Group* TaggedMomentsSection::findGroup(const Uuid& tagID) const {
    const auto& groups = m_choice.groups();
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.tag.id == tagID; });
    return found == groups.end() ? nullptr : &*found;
}

// The order matters: the old files and groups are compared with the new ones before being
// replaced, and the choice is settled before expansion is read from it. syncRangeEditor comes last
// because it reads the choice too.
void TaggedMomentsSection::refreshFromEditor() {
    std::vector<std::filesystem::path> urls;
    for (const UserTagSelection& entry : m_editor.selection()) urls.push_back(entry.url);
    std::vector<TaggedMomentChoice::Group> groups = m_editor.rangeGroups();
    const bool editing = m_editor.isEditingMoment();
    m_choice.setSingleFileURL(TaggedMomentActions::singleFileURL(m_editor));
    // The hooks follow changes only: the first show keeps the starting state.
    if (m_firstShow) {
        m_firstShow = false;
        m_choice.setGroups(groups);
    } else {
        if (urls != m_shownURLs) m_choice.resetMomentSelection();
        if (groups != m_shownGroups) m_choice.pruneMomentSelection(groups);
    }
    m_shownURLs = std::move(urls);
    // Worked out before the move below, which overwrites the groups it compares. Without a body
    // nothing has been built yet, so the first pass counts as a change.
    const bool structureChanged = !m_body || groups != m_shownGroups || editing != m_shownEditing;
    m_shownGroups = std::move(groups);
    m_shownEditing = editing;

    m_title->setText(editing ? QStringLiteral("Other tagged Moments") : QStringLiteral("Tagged Moments"));
    // Shown only inside a host: a section made alone is shown by its maker.
    if (m_shownGroups.empty()) hide();
    else if (parentWidget()) show();
    setEnabled(!m_editor.isLoading() && !m_editor.controller().isBusy());

    // Rebuild only when the rows on screen differ; otherwise restyle them.
    std::vector<Uuid> expandedShown;
    // Rows exist only in expanded groups with Moments, so these ids tell what is open on screen.
    // Both lists follow group order and compare directly: after a click on the open tag A, the
    // screen still has {A} while the choice has {}, which forces a rebuild.
    for (const auto& view : m_groupViews)
        if (!view->rows.empty()) expandedShown.push_back(view->tagID);
    std::vector<Uuid> expandedNow;
    for (const auto& group : m_shownGroups)
        if (m_choice.isExpanded(group.tag.id) && !group.ranges.empty()) expandedNow.push_back(group.tag.id);
    const bool canOpen = m_choice.singleFileURL() && m_editor.controller().onOpenRange;
    bool openShown = false;
    for (const auto& view : m_groupViews)
        for (const Row& row : view->rows) openShown = openShown || row.open;
    // The button check applies only with open rows: with none, openShown is false and would differ
    // from a true canOpen at every refresh. Restyling keeps the existing widgets, and with them
    // keyboard focus.
    if (structureChanged || expandedShown != expandedNow || (!expandedNow.empty() && openShown != bool(canOpen)))
        rebuild();
    else
        restyle();
    syncRangeEditor();
}

void TaggedMomentsSection::rebuild() {
    m_groupViews.clear();
    // Deleted later: the click that asked for this may be running in one of its buttons.
    if (m_body) m_body->deleteLater();
    m_body = new QWidget(this);
    auto* groupsColumn = new QVBoxLayout(m_body);
    groupsColumn->setContentsMargins(0, 0, 0, 0);
    groupsColumn->setSpacing(4);
    m_column->addWidget(m_body);

    const std::optional<std::filesystem::path> url = m_choice.singleFileURL();
    const UserTagController::OpenRangeHandler& openHandler = m_editor.controller().onOpenRange;
    for (const TaggedMomentChoice::Group& group : m_shownGroups) {
        auto view = std::make_unique<GroupView>();
        view->tagID = group.tag.id;
        view->widget = new QWidget(m_body);
        setAutomationIdentifier(view->widget, text(tagEditorRangesIdentifier(m_compact, group.tag.name.key())));
        auto* stack = new QVBoxLayout(view->widget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);

        const bool expanded = m_choice.isExpanded(group.tag.id);
        const QString name = text(group.tag.name.display());
        const QString count = countText(group.ranges.size());
        view->header = new QPushButton(view->widget);
        view->header->setFlat(true);
        view->header->setCursor(Qt::PointingHandCursor);
        setAutomationIdentifier(view->header, text(Tags::rangeTag(group.tag.name.key(), m_compact)));
        auto* headerRow = new QHBoxLayout(view->header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(4);
        view->expanded = expanded;
        view->chevron = symbolLabel(view->header);
        headerRow->addWidget(view->chevron, 0, Qt::AlignVCenter);
        // The empty remove action gives a chip without a button, and passing mouse events through
        // leaves the click and the menu to the header.
        auto* chip = new UserTagChip(name, count, UserTagChip::Emphasis::identity, std::nullopt, {}, view->header);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        headerRow->addWidget(chip, 0, Qt::AlignVCenter);
        view->playMark = symbolLabel(view->header);
        view->playMark->setAccessibleName(QStringLiteral("At playhead"));
        headerRow->addWidget(view->playMark, 0, Qt::AlignVCenter);
        headerRow->addStretch(1);
        // QPushButton works out its size from its own text and icon and ignores a layout inside
        // it, so the height comes from the layout. Otherwise the chip could be cut off.
        view->header->setMinimumHeight(headerRow->sizeHint().height());
        view->headerLabel = (expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name +
                            QStringLiteral(", ") + count;
        view->header->setAccessibleName(view->headerLabel);
        const Uuid tagID = group.tag.id;
        connect(view->header, &QPushButton::clicked, this, [this, tagID] { m_choice.toggleExpansion(tagID); });
        attachContextMenu(view->header, [this, tagID, header = view->header] { return makeGroupMenu(tagID, header); });
        stack->addWidget(view->header);

        if (expanded) {
            for (const MomentInterval& range : group.ranges) {
                Row row{{group.tag.id, range}, new QWidget(view->widget), nullptr};
                auto* line = new QHBoxLayout(row.widget);
                line->setContentsMargins(12, 1, 0, 1);
                line->setSpacing(6);
                if (url && openHandler) {
                    row.open = new QPushButton(rowText(range), row.widget);
                    row.open->setFlat(true);
                    row.open->setCursor(Qt::PointingHandCursor);
                    tovrinFont(row.open, TovrinTypographyRole::numericReadout);
                    tovrinForeground(row.open, TovrinColorRole::accent);
                    row.open->setToolTip(QStringLiteral("Play from ") + text(preciseTimeCode(range.startSeconds())));
                    row.open->setAccessibleName(momentLabel(QStringLiteral("Play"), group.tag, range));
                    setAutomationIdentifier(row.open, text(Tags::rangeOpen(m_compact)));
                    // The file is the one from when the row was built, but the group and the
                    // handler are read at the click. The modifier keys held at that moment go
                    // along, so that openRange can tell a plain click from one with Shift or Ctrl.
                    connect(row.open, &QPushButton::clicked, this, [this, tagID, range, file = *url] {
                        const TaggedMomentChoice::Group* current = findGroup(tagID);
                        if (!current) return;
                        m_choice.openRange(*current, m_editor.controller().onOpenRange, file, range.startSeconds(),
                                           range.endSeconds(), QGuiApplication::keyboardModifiers());
                    });
                    line->addWidget(row.open, 0, Qt::AlignVCenter);
                } else {
                    auto* plain = new QLabel(rowText(range), row.widget);
                    tovrinFont(plain, TovrinTypographyRole::numericReadout);
                    line->addWidget(plain, 0, Qt::AlignVCenter);
                }
                line->addSpacing(4);
                line->addStretch(1);
                auto* edit = new LinkButton(QStringLiteral("Edit\u2026"), row.widget);
                tovrinFont(edit, TovrinTypographyRole::metadata);
                edit->setAccessibleName(momentLabel(QStringLiteral("Edit"), group.tag, range));
                // Opens nothing itself: it sets the retiming target, which the binder reports, and
                // syncRangeEditor then shows the popover.
                connect(edit, &QPushButton::clicked, this,
                        [this, tag = group.tag, range] { m_choice.setRetiming(RetimeTarget{tag, range}); });
                line->addWidget(edit, 0, Qt::AlignVCenter);
                auto* remove = new QToolButton(row.widget);
                row.remove = remove;
                remove->setAutoRaise(true);
                remove->setToolTip(QStringLiteral("Remove this Moment"));
                remove->setAccessibleName(momentLabel(QStringLiteral("Remove"), group.tag, range));
                connect(remove, &QToolButton::clicked, this, [this, tag = group.tag, range] {
                    m_actions.removeMoment(tag, range.startSeconds(), range.endSeconds());
                });
                line->addWidget(remove, 0, Qt::AlignVCenter);
                attachContextMenu(row.widget,
                                  [this, tagID, range, widget = row.widget] { return makeRowMenu(tagID, range, widget); });
                stack->addWidget(row.widget);
                view->rows.push_back(row);
            }
        }
        groupsColumn->addWidget(view->widget);
        m_groupViews.push_back(std::move(view));
    }
    restyle();
}

bool TaggedMomentsSection::event(QEvent* event) {
    // The design's colours arrive as a palette: the symbols follow them.
    if (event->type() == QEvent::PaletteChange) restyle();
    return QWidget::event(event);
}

// Brings existing widgets in line with the active ranges, the choice and the palette. Each mark is
// set both on and off, so a row that stops being active loses it. Before the first rebuild there
// are no views and nothing happens.
void TaggedMomentsSection::restyle() {
    for (const auto& view : m_groupViews) {
        const TaggedMomentChoice::Group* group = findGroup(view->tagID);
        // A group counts as active when one of its Moments is, which lets a collapsed header still
        // show the mark.
        const bool groupActive = group && std::any_of(group->ranges.begin(), group->ranges.end(), [&](const auto& range) {
                                     return m_activeRanges.contains(range);
                                 });
        showSymbol(view->chevron, view->expanded ? "chevron.down" : "chevron.right", TovrinColorRole::secondaryText);
        showSymbol(view->playMark, "play.fill", TovrinColorRole::accent);
        view->playMark->setVisible(groupActive);
        const QString state = m_choice.isExpanded(view->tagID) ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
        view->header->setAccessibleDescription(groupActive ? state + QStringLiteral(", At playhead") : state);
        for (const Row& row : view->rows) {
            // Choice goes by tag and range, the playhead mark by range alone: if two tags both
            // hold 10 to 20, choosing one marks one row, but an active 10 to 20 marks both.
            const bool chosen = m_choice.isChosen(row.value.tagID, row.value.range);
            const bool active = m_activeRanges.contains(row.value.range);
            tovrinSelectionBackground(row.widget, chosen, 0.3, kRowShape);
            tovrinStatusBackground(row.widget, TovrinColorRole::selection, active ? 0.07 : 0, kRowShape);
            QStringList value;
            if (chosen) value << QStringLiteral("Selected");
            if (active) value << QStringLiteral("At playhead");
            row.widget->setAccessibleDescription(value.join(QStringLiteral(", ")));
            row.widget->setProperty("chosen", chosen);
            row.widget->setProperty("atPlayhead", active);
            if (row.open)
                row.open->setIcon(symbolIcon(active ? "play.circle.fill" : "play.circle",
                                             appKitColor(TovrinColorRole::accent, tovrinDesign(row.open))));
            row.remove->setIcon(
                symbolIcon("minus.circle", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(row.remove))));
            row.widget->update();
        }
    }
}

// Returns null when the tag has left the list or has no entries, so callers must be ready for no
// menu. The items use this section, so the menu's parent must not outlive it.
QMenu* TaggedMomentsSection::makeGroupMenu(const Uuid& tagID, QWidget* parent) const {
    const TaggedMomentChoice::Group* group = findGroup(tagID);
    if (!group) return nullptr;
    const std::vector<TaggedMomentActions::GroupMenuEntry> entries = m_actions.groupMenuEntries(*group);
    if (entries.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tags.group-menu"));
    for (const TaggedMomentActions::GroupMenuEntry& entry : entries) {
        if (entry.kind == TaggedMomentActions::GroupMenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(text(entry.title));
        // The group as it is when the item runs, not as the menu was built.
        connect(action, &QAction::triggered, menu, [this, tagID, entry] {
            if (const TaggedMomentChoice::Group* current = findGroup(tagID)) m_actions.runGroupMenuEntry(*current, entry);
        });
    }
    return menu;
}

QMenu* TaggedMomentsSection::makeRowMenu(const Uuid& tagID, const MomentInterval& range, QWidget* parent) const {
    const TaggedMomentChoice::Group* group = findGroup(tagID);
    if (!group) return nullptr;
    return makeTaggedMomentMenu(m_actions.momentMenuContent(*group, range.startSeconds(), range.endSeconds()), parent);
}

// Keeps the popover in step with m_choice.retiming(). A move from one target to another closes the
// first popover and makes a new one, so typed text does not carry over to another Moment.
void TaggedMomentsSection::syncRangeEditor() {
    const std::optional<RetimeTarget>& target = m_choice.retiming();
    if (target == m_rangeEditorTarget) {
        // The same target: only the message follows, the typed texts stay.
        if (m_rangeEditor) m_rangeEditor->setErrorMessage(m_editor.errorMessage());
        return;
    }
    if (m_rangeEditor) {
        // Cleared before close, or closing could report done and reset the target that was just
        // set. deleteLater is used because this may run inside one of the popover's own callbacks.
        m_rangeEditor->onDone = {};
        m_rangeEditor->close();
        m_rangeEditor->deleteLater();
        m_rangeEditor = nullptr;
    }
    // Recorded before the popover is made, so a refresh that arrives while it is being shown finds
    // the same target and does not open a second one.
    m_rangeEditorTarget = target;
    if (!target) return;
    const TaggedMomentActions::RangeEditorRequest request = m_actions.momentRangeEditor(*target);
    m_rangeEditor = new MomentRangeEditorPopover(this);
    m_rangeEditor->setRequest(request.title, request.mediaDuration, request.initialRange);
    m_rangeEditor->setErrorMessage(request.errorMessage);
    // The target is copied, so the save still refers to the Moment that was opened even if the
    // choice changes meanwhile. The popover gets its result through answer, when saveRetime
    // reports back.
    m_rangeEditor->onSave = [this, saved = *target](const MomentInterval& range, MomentRangeEditorPopover::Answer answer) {
        m_actions.saveRetime(saved, range, [answer](bool ok) { answer(ok); });
    };
    const QPointer<TaggedMomentsSection> self(this);
    // Done only clears the target; the refresh that follows closes and deletes the popover.
    // QPointer turns null when the section is destroyed, so a late call does nothing.
    m_rangeEditor->onDone = [self] {
        if (self) self->m_choice.setRetiming(std::nullopt);
    };
    m_rangeEditor->showAnchored(rect());
}

}  // namespace tovrin
