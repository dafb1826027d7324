/*
 * Builds the toolbar's widgets at construction, then keeps them in step with the application
 * state. On a refresh, one snapshot of the models is turned into a row description, and show()
 * applies both to the widgets: what is visible, enabled, titled and how wide. Input travels the
 * other way: clicks and typing change the models or the search expansion, and the widgets follow
 * on a later refresh. One mode menu moves between the outer row and the leading group, and the
 * menu slots can have their widgets swapped at run time. The widgets must exist before a refresh
 * runs, since show() uses them without null checks.
 */
#include "Tovrin/browserui/browser_toolbar_widget.h"

#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/browsercontent/browser_toolbar_state.h"
#include "Tovrin/browsercontent/toolbar_search_expansion.h"
#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/native_search_field.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/transcriptsearch/search_typing_trace.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QActionGroup>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace tovrin {

namespace {

// Reads the text as UTF-8, which is what QString::fromStdString expects.
QString shown(const std::string& text) { return QString::fromStdString(text); }

// The order here is the order of both the picker's segments and the mode menu's entries.
constexpr BrowserMode kModes[] = {BrowserMode::table, BrowserMode::grid, BrowserMode::gallery};
// The order here is the left-to-right order in the leading group. buildLeadingGroup() fills
// m_slots from this list and show() walks it to set visibility, so a slot missing here would have
// no entry for m_slots.at() to find.
constexpr BrowserToolbarMenuSlot kSlots[] = {BrowserToolbarMenuSlot::wideFilter, BrowserToolbarMenuSlot::wideSort,
                                             BrowserToolbarMenuSlot::compactFilter, BrowserToolbarMenuSlot::compactSort,
                                             BrowserToolbarMenuSlot::folderIntelligence};

// A focused toolbar control takes a plain Space itself: the results pane's
// window-wide keys would otherwise open the focused Moment with it.
void keepSpace(QWidget* control) { control->setProperty(kKeepsSpaceProperty, true); }

// An icon-only borderless button that keeps its title for accessibility.
QToolButton* iconButton(const char* symbol, const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The colour is resolved now and drawn into the icon; the search button gets a new icon from
    // tint() when its colour role changes.
    button->setIcon(symbolIcon(symbol, appKitColor(TovrinColorRole::primaryText, tovrinDesign(parent))));
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(title);
    // Tab reaches the button but a click does not focus it, so clicking a toolbar button leaves
    // the keyboard focus in the search field. collapseFromButton() depends on this.
    button->setFocusPolicy(Qt::TabFocus);
    keepSpace(button);
    return button;
}

// What a slot holds until its menu is mounted: a borderless button carrying
// the menu's identifier, disabled, so the row keeps its shape.
QWidget* placeholder(BrowserToolbarMenuSlot slot, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // A placeholder has no menu to open. show() changes only a slot's visibility, so the button
    // stays disabled until mountMenu() replaces it.
    button->setEnabled(false);
    switch (slot) {
    case BrowserToolbarMenuSlot::wideFilter:
    case BrowserToolbarMenuSlot::compactFilter:
        button->setText(QStringLiteral("Filter"));
        button->setIcon(symbolIcon("line.3.horizontal.decrease.circle",
                                   appKitColor(TovrinColorRole::primaryText, tovrinDesign(parent))));
        // The wide and compact filter slots share one identifier, as the two sort slots do, so
        // automation finds the control by the same name in either layout.
        setAutomationIdentifier(button, InteractionID::Browser::filter);
        break;
    case BrowserToolbarMenuSlot::wideSort:
    case BrowserToolbarMenuSlot::compactSort:
        button->setText(QStringLiteral("Sort"));
        button->setIcon(symbolIcon("arrow.up.arrow.down", appKitColor(TovrinColorRole::primaryText, tovrinDesign(parent))));
        setAutomationIdentifier(button, InteractionID::Browser::sort);
        break;
    case BrowserToolbarMenuSlot::folderIntelligence:
        button->setText(QStringLiteral("Folder Intelligence"));
        button->setIcon(symbolIcon("sparkles", appKitColor(TovrinColorRole::primaryText, tovrinDesign(parent))));
        setAutomationIdentifier(button, InteractionID::Browser::folderIntelligence);
        break;
    }
    // The wide slots show text beside the icon and the other three only the icon. For example,
    // wideSort reads "Sort" next to its arrows, while compactSort shows the arrows and keeps
    // "Sort" as its tooltip and accessible name.
    const bool wide = slot == BrowserToolbarMenuSlot::wideFilter || slot == BrowserToolbarMenuSlot::wideSort;
    button->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // Taken from text(), so this has to follow the switch that sets it.
    button->setAccessibleName(button->text());
    button->setToolTip(button->text());
    return button;
}

// The title goes to the accessible name and not to visible text, so this suits icon buttons, the
// spinner and the plain picker container alike. It replaces the fixed names given at construction.
void apply(QWidget* widget, const BrowserToolbarControl& control) {
    widget->setEnabled(control.enabled);
    widget->setToolTip(shown(control.tooltip));
    widget->setAccessibleName(shown(control.title));
}

// Hidden from sight, the mouse and accessibility while keeping its place
// in the layout (the transcript activity when idle).
void setFaded(QWidget* widget, bool faded) {
    // The effect is made on the first call and reused after that, because showSearchArea() calls
    // this on each pass. The widget owns the effect once it is set.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(faded ? 0.0 : 1.0);
    // An opacity of zero does not stop mouse events by itself, so they are switched off
    // separately.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, faded);
}

}  // namespace

BrowserToolbarWidget::BrowserToolbarWidget(const BrowserColumnModels& models, std::shared_ptr<DelayTimer> timer,
                                           QWidget* parent)
    : QWidget(parent),
      m_models(models),
      m_watch(std::make_unique<BrowserToolbarControllersWatch>(models)),
      m_findShortcut(linuxShortcutText(CommandShortcutPolicy::find)) {
    // The collapse conditions are worked out from a new snapshot when they are asked for, not from
    // m_snapshot, which holds the state of the last refresh. A delayed collapse therefore judges
    // the search criteria as they are at that moment.
    m_expansion = std::make_unique<ToolbarSearchExpansion>(std::move(timer), [this] {
        const BrowserToolbarSnapshot s = browserToolbarSnapshot(m_models, nullptr, m_findShortcut.toStdString());
        return ToolbarCollapseConditions{s.tier, hasActiveSearchCriteria(s)};
    });
    // Starts from the current request number, so a request made before this toolbar existed does
    // not look like a change in the first refresh and expand the search. The field is given that
    // request separately in buildSearchArea().
    m_observedFocusRequest = models.query.browserSearchFocusRequest();
    build();
    // Comes last because refresh() reaches widgets that build() creates and m_expansion, made
    // above.
    m_binder.track(this, [this] { refresh(); });
}

BrowserToolbarWidget::~BrowserToolbarWidget() = default;

void BrowserToolbarWidget::build() {
    setFixedHeight(46);
    m_rowLayout = new QHBoxLayout(this);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);

    buildLeadingGroup();
    buildSearchArea();

    // ---- Search button area
    m_collapse = iconButton("chevron.right", QStringLiteral("Collapse Search"), this);
    connect(m_collapse, &QToolButton::clicked, this, [this] { collapseFromButton(); });
    m_searchButton = iconButton("magnifyingglass", QStringLiteral("Search"), this);
    setAutomationIdentifier(m_searchButton, InteractionID::Browser::searchButton);
    // Focus is asked for through the search model instead of being set on the field here, as the
    // field may still be collapsed to zero width. The field is given the request at the end of
    // showSearchArea(), after it has been laid out as presented.
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        if (m_expansion->expandSearch()) m_models.search.requestBrowserSearchFocus();
    });
    m_clear = iconButton("xmark.circle.fill", QStringLiteral("Clear Search"), this);
    setAutomationIdentifier(m_clear, InteractionID::Browser::clearSearch);
    connect(m_clear, &QToolButton::clicked, this,
            [this] { performBrowserToolbarAction(m_models, BrowserToolbarAction::clearSearch); });

    m_rowLayout->addWidget(m_leading, 0, Qt::AlignVCenter);
    // This spacer takes the free width once the search area has reached its maximum, for instance
    // zero when the search is collapsed, and so keeps the search buttons at the trailing edge.
    m_rowLayout->addStretch(0);
    // The only item with a stretch factor, so the search area gets spare width first, up to the
    // maximum set in showSearchArea().
    m_rowLayout->addWidget(m_searchArea, 1, Qt::AlignVCenter);
    m_rowLayout->addWidget(m_collapse, 0, Qt::AlignVCenter);
    m_rowLayout->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    m_rowLayout->addWidget(m_clear, 0, Qt::AlignVCenter);
}

void BrowserToolbarWidget::buildLeadingGroup() {
    // ---- Leading group
    m_leading = new QWidget(this);
    m_leadingLayout = new QHBoxLayout(m_leading);
    m_leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_up = iconButton("arrow.up", QStringLiteral("Up"), m_leading);
    m_refresh = iconButton("arrow.clockwise", QStringLiteral("Refresh Folder"), m_leading);
    connect(m_up, &QToolButton::clicked, this, [this] { performBrowserToolbarAction(m_models, BrowserToolbarAction::goUp); });
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { performBrowserToolbarAction(m_models, BrowserToolbarAction::refreshFolder); });

    m_picker = new QWidget(m_leading);
    auto* pickerRow = new QHBoxLayout(m_picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    // No QButtonGroup: a focused button of a group takes every other
    // checkable member out of the Tab chain, which left keyboard users
    // only the segment they landed on. Each segment is a Tab stop and
    // Space chooses it; the checked one follows the state.
    for (BrowserMode mode : kModes) {
        auto* segment = new QToolButton(m_picker);
        segment->setText(shown(browserModeTitle(mode)));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setFocusPolicy(Qt::TabFocus);
        keepSpace(segment);
        setAutomationIdentifier(segment, QString::fromUtf8(InteractionID::Browser::mode) + QLatin1Char('.') +
                                             QString::fromStdString(rawValue(mode)));
        // The mode is captured by value, since the loop variable is gone by the time of a click.
        connect(segment, &QToolButton::clicked, this, [this, mode] { chooseMode(mode); });
        m_segments.emplace_back(mode, segment);
        pickerRow->addWidget(segment);
    }
    setAutomationIdentifier(m_picker, InteractionID::Browser::mode);

    // Created without a place in any layout. placeModeMenu() inserts it when a row first needs it,
    // and show() decides whether it is seen.
    m_modeMenu = new QToolButton(this);
    m_modeMenu->setAutoRaise(true);
    // A press opens the menu at once; the button has no action of its own.
    m_modeMenu->setPopupMode(QToolButton::InstantPopup);
    m_modeMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_modeMenu->setIcon(symbolIcon("square.grid.2x2", appKitColor(TovrinColorRole::primaryText, tovrinDesign(this))));
    m_modeMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keepSpace(m_modeMenu);
    setAutomationIdentifier(m_modeMenu, InteractionID::Browser::mode);
    auto* modes = new QMenu(QStringLiteral("Mode"), m_modeMenu);
    m_modeActions = new QActionGroup(modes);
    m_modeActions->setExclusive(true);
    for (BrowserMode mode : kModes) {
        QAction* item = modes->addAction(shown(browserModeTitle(mode)));
        item->setCheckable(true);
        // The mode is stored in the action so that show() can find the one to check without a
        // separate lookup table.
        item->setData(static_cast<int>(mode));
        m_modeActions->addAction(item);
        // Uses triggered, which fires when the user picks an entry but not on setChecked(), so
        // show() can check entries without calling chooseMode() again.
        connect(item, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
    m_modeMenu->setMenu(modes);

    m_enrichment = new ActivitySpinner(m_leading, 14);
    setAutomationIdentifier(m_enrichment, InteractionID::Browser::metadataProgress);

    m_trashDivider = new QFrame(m_leading);
    static_cast<QFrame*>(m_trashDivider)->setFrameShape(QFrame::VLine);
    static_cast<QFrame*>(m_trashDivider)->setFrameShadow(QFrame::Plain);
    m_trashDivider->setFixedSize(5, 18);  // a 1-point line with 2 points either side
    m_trashDivider->setContentsMargins(2, 0, 2, 0);
    tovrinForeground(m_trashDivider, TovrinColorRole::separator);
    m_trash = iconButton("trash", QStringLiteral("Move to Trash"), m_leading);
    setAutomationIdentifier(m_trash, InteractionID::Browser::trash);
    connect(m_trash, &QToolButton::clicked, this,
            [this] { performBrowserToolbarAction(m_models, BrowserToolbarAction::moveToTrash); });

    m_leadingLayout->addWidget(m_up);
    m_leadingLayout->addWidget(m_refresh);
    m_leadingLayout->addWidget(m_picker);
    for (BrowserToolbarMenuSlot slot : kSlots) {
        QWidget* held = placeholder(slot, m_leading);
        m_slots[slot] = held;
        m_leadingLayout->addWidget(held);
        // The spinner goes after both filter and sort pairs. Hidden widgets take no room in the
        // layout, so it appears directly behind whichever pair is shown and before the folder
        // intelligence slot.
        if (slot == BrowserToolbarMenuSlot::compactSort) m_leadingLayout->addWidget(m_enrichment);
    }
    m_leadingLayout->addWidget(m_trashDivider);
    m_leadingLayout->addWidget(m_trash);
}

void BrowserToolbarWidget::buildSearchArea() {
    // ---- Search area
    m_searchArea = new QWidget(this);
    auto* searchRow = new QHBoxLayout(m_searchArea);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(6);
    m_field = new NativeSearchField(m_searchArea);
    m_field->setMinimumWidth(72);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setSearchText(shown(m_models.query.searchText()));
    m_field->setFocusRequest(m_models.query.browserSearchFocusRequest(),
                             m_models.query.acknowledgedBrowserSearchFocusRequest());
    // textEdited reports the user's edits and not text set by the program. The text goes to the
    // moment watches in a moment watch destination and to the query elsewhere; showSearchArea()
    // makes the same choice when it fills the field, and the two must agree or a refresh would
    // replace what was typed.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_models.destination.isMomentWatchDestination()) {
            m_models.watches.setMomentSourceSearchText(text.toStdString());
            return;
        }
        // Tracing covers query typing only, as the moment watch branch has returned by now. It
        // runs before the query changes, so the key is noted ahead of the work it causes.
        if (auto& trace = SearchTypingTrace::shared(); trace.enabled()) trace.keyTyped(text.toStdString());
        m_models.query.setSearchText(text.toStdString());
    });
    m_field->onScopeChosen = [this](SearchScope scope) { m_models.query.setSearchScope(scope); };
    m_field->onFocus = [this] { m_expansion->fieldDidFocus(); };
    m_field->onBlur = [this] { m_expansion->fieldDidBlur(); };
    m_field->onImageDrop = [this](const std::filesystem::path& image) { searchByDroppedImage(m_models, image); };
    // The result is handed back to the field, which asks this as an extra cancel step for the
    // visual reference.
    m_field->onSupplementalCancel = [this] { return cancelVisualReference(m_models); };
    // The acknowledged number goes to the search model and comes back in a later snapshot as
    // acknowledgedFocusRequest, beside the request it answers.
    m_field->onFocusAcknowledged = [this](std::int64_t request) {
        m_models.search.acknowledgeBrowserSearchFocusRequest(request);
    };

    m_chip = new QWidget(m_searchArea);
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(7, 4, 7, 4);
    chipRow->setSpacing(4);
    auto* photo = new QLabel(m_chip);
    photo->setPixmap(symbolPixmap("photo", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)), QSize(12, 12),
                                  devicePixelRatioF()));
    m_chipTitle = new ElidingLabel(QString(), m_chip);
    static_cast<ElidingLabel*>(m_chipTitle)->setElideMode(Qt::ElideMiddle);
    m_chipTitle->setMaximumWidth(140);
    m_chipTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // sized by the name, up to its maximum
    m_chipRemove = new QToolButton(m_chip);
    m_chipRemove->setAutoRaise(true);
    m_chipRemove->setIcon(
        symbolIcon("xmark.circle.fill", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)), QSize(12, 12)));
    m_chipRemove->setIconSize(QSize(12, 12));
    m_chipRemove->setAccessibleName(QStringLiteral("Remove visual reference search"));
    m_chipRemove->setToolTip(QStringLiteral("Remove visual reference search"));
    connect(m_chipRemove, &QToolButton::clicked, this,
            [this] { performBrowserToolbarAction(m_models, BrowserToolbarAction::removeVisualReference); });
    chipRow->addWidget(photo);
    chipRow->addWidget(m_chipTitle);
    chipRow->addWidget(m_chipRemove);
    tovrinFont(m_chip, TovrinTypographyRole::metadata);
    tovrinStatusBackground(m_chip, TovrinColorRole::tertiaryText, 0.12, TovrinShape::capsule());
    m_chip->setToolTip(QStringLiteral("Reference used to find visually similar media"));
    m_chip->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setAutomationIdentifier(m_chip, InteractionID::Browser::visualSearchQueryChip);

    m_transcriptActivity = new ActivitySpinner(m_searchArea, 12);
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(m_chip);
    searchRow->addWidget(m_transcriptActivity);
}

// Swaps the widget in a slot and deletes the old one, so pointers to an earlier menu or
// placeholder are invalid afterwards. Null builds a new placeholder, even when the slot already
// holds one. The slot must be one that buildLeadingGroup() filled, or at() throws.
void BrowserToolbarWidget::mountMenu(BrowserToolbarMenuSlot slot, QWidget* menu) {
    QWidget* held = m_slots.at(slot);
    QWidget* next = menu ? menu : placeholder(slot, m_leading);
    // Mounting the widget already held must stop here, because the code below would delete it
    // while it is still in use.
    if (next == held) return;
    // The swap happens while the old widget is still in the layout, since its position is what
    // tells the new one where to go.
    delete m_leadingLayout->replaceWidget(held, next);  // the returned item is the caller's
    next->setParent(m_leading);
    // Asks whether the old widget would show if the leading group did, so the slot's own state
    // carries over even while the whole group is hidden.
    next->setVisible(held->isVisibleTo(m_leading));
    // The map must point to the new widget before the flush, because show() sets visibility
    // through m_slots.
    m_slots[slot] = next;
    delete held;
    m_binder.flush();
}

// Returns the mounted menu or the placeholder, valid until the next mountMenu() that changes this
// slot. Throws for a slot that is not in the map.
QWidget* BrowserToolbarWidget::menuSlot(BrowserToolbarMenuSlot slot) const { return m_slots.at(slot); }

void BrowserToolbarWidget::flush() { m_binder.flush(); }

void BrowserToolbarWidget::chooseMode(BrowserMode mode) {
    m_models.presentation.setBrowserMode(mode);
    // A press on the chosen segment toggled it off and changed no state.
    checkSegment(m_models.presentation.browserMode());
}

void BrowserToolbarWidget::checkSegment(BrowserMode mode) {
    // Goes through all segments because no button group unchecks the others. setChecked() does not
    // emit clicked, so this cannot lead back into chooseMode().
    for (const auto& [shownMode, segment] : m_segments) segment->setChecked(shownMode == mode);
}

// Collapses the search first and only then drops the field's focus. The focus is tested because
// the button can also be used while the field does not have it.
void BrowserToolbarWidget::collapseFromButton() {
    m_expansion->collapseSearch();
    // The button takes no focus from the field; a collapsed field keeps none.
    if (m_field->hasFocus()) m_field->clearFocus();
}

void BrowserToolbarWidget::placeModeMenu(bool inRow) {
    QLayout* want = inRow ? static_cast<QLayout*>(m_rowLayout) : static_cast<QLayout*>(m_leadingLayout);
    // Leaves the menu alone when it is already in place, so ordinary refreshes do not reparent it.
    // The parent alone is not enough: the menu starts as a child of this widget but in no layout,
    // so the first call with inRow true finds an index of -1 and goes on to insert it.
    if (m_modeMenu->parentWidget() == (inRow ? this : m_leading) && want->indexOf(m_modeMenu) >= 0) return;
    // Removed from both layouts because the old place is not tracked; removing a widget that a
    // layout does not hold does nothing.
    m_rowLayout->removeWidget(m_modeMenu);
    m_leadingLayout->removeWidget(m_modeMenu);
    if (inRow) {
        // Changing the parent hides a widget in Qt, so callers must set the menu's visibility
        // afterwards, as show() does.
        m_modeMenu->setParent(this);
        m_rowLayout->insertWidget(m_rowLayout->indexOf(m_leading) + 1, m_modeMenu, 0, Qt::AlignVCenter);
    } else {
        m_modeMenu->setParent(m_leading);
        m_leadingLayout->insertWidget(m_leadingLayout->indexOf(m_picker) + 1, m_modeMenu);
    }
}

// Runs one full pass from state to widgets. The expansion hears of a new focus request before the
// row is worked out, so a search opened by that request is laid out expanded in this same pass.
void BrowserToolbarWidget::refresh() {
    BrowserToolbarSnapshot s = browserToolbarSnapshot(m_models, m_watch.get(), m_findShortcut.toStdString());
    (void)m_expansion->expanded();
    (void)m_expansion->focused();
    // Compared by number, so each new request is passed on once; later refreshes with the same
    // number leave the expansion alone.
    if (s.focusRequest != m_observedFocusRequest) {
        m_observedFocusRequest = s.focusRequest;
        m_expansion->focusRequestDidChange(s.focusRequest, s.acknowledgedFocusRequest);
    }
    BrowserToolbarRow row = browserToolbarRow(s, m_expansion->expanded());
    show(s, row);
    // Stored only after show() has read them, as the move empties the local. Code that calls
    // snapshot() or row() while show() is running still gets the previous pair.
    m_snapshot = std::move(s);
    m_row = std::move(row);
}

// Applies the row to the widgets. An optional part that is empty hides its control, and the
// control keeps its last title and state until the part returns.
void BrowserToolbarWidget::show(const BrowserToolbarSnapshot& s, const BrowserToolbarRow& row) {
    m_rowLayout->setSpacing(row.spacing);
    const QString modeTitle = shown(browserModeTitle(s.browserMode));
    m_modeMenu->setText(modeTitle);
    for (QAction* item : m_modeActions->actions()) item->setChecked(item->data().toInt() == static_cast<int>(s.browserMode));
    checkSegment(s.browserMode);

    // Without a leading part only the container is hidden; its children are not touched and are
    // brought up to date when it comes back.
    m_leading->setVisible(row.leading.has_value());
    if (row.leading) {
        const auto& l = *row.leading;
        m_leadingLayout->setSpacing(l.spacing);
        apply(m_up, l.up);
        apply(m_refresh, l.refresh);
        // The leading group has either the segmented picker or the compact menu, never both.
        const bool menu = l.modeControl == BrowserModeControlKind::compactMenu;
        m_picker->setVisible(!menu);
        if (menu) {
            placeModeMenu(false);
            apply(m_modeMenu, l.mode);
        } else {
            apply(m_picker, l.mode);
            // QWIDGETSIZE_MAX is Qt's "no limit", so a cap left from a narrower layout is lifted
            // when the row gives none.
            m_picker->setMaximumWidth(l.modePickerMaximumWidth.value_or(QWIDGETSIZE_MAX));
        }
        for (BrowserToolbarMenuSlot slot : kSlots) {
            // Filter and sort slots are shown when the row lists them. With compactFilter and
            // compactSort listed, the two wide slots are hidden and the compact ones shown; folder
            // intelligence follows its own flag.
            const bool visible = slot == BrowserToolbarMenuSlot::folderIntelligence
                                   ? l.folderIntelligence
                                   : std::find(l.filterAndSort.begin(), l.filterAndSort.end(), slot) != l.filterAndSort.end();
            m_slots[slot]->setVisible(visible);
        }
        m_enrichment->setVisible(l.metadataProgress.has_value());
        // Stopped as well as hidden, so no animation runs out of sight.
        m_enrichment->setSpinning(l.metadataProgress.has_value());
        if (l.metadataProgress) apply(m_enrichment, *l.metadataProgress);
        m_trashDivider->setVisible(l.trash.has_value());
        m_trash->setVisible(l.trash.has_value());
        if (l.trash) apply(m_trash, *l.trash);
    }
    // Comes after the leading group, so a menu for the expanded search ends up in the outer row
    // whatever was placed before.
    if (row.expandedModeMenu) {
        placeModeMenu(true);
        apply(m_modeMenu, *row.expandedModeMenu);
    }
    // Set after both placements, because moving the menu to another parent hides it.
    m_modeMenu->setVisible(row.expandedModeMenu.has_value() ||
                           (row.leading && row.leading->modeControl == BrowserModeControlKind::compactMenu));

    showSearchArea(s, row);

    m_collapse->setVisible(row.collapseSearch.has_value());
    m_searchButton->setVisible(row.searchButton.has_value());
    if (row.searchButton) apply(m_searchButton, *row.searchButton);
    // The icon is drawn again only when the tint changes. m_tinted starts empty, so the first pass
    // always draws it.
    if (!m_tinted || *m_tinted != row.searchButtonTint) {
        m_tinted = row.searchButtonTint;
        tint();
    }
    m_clear->setVisible(row.clearSearch.has_value());
}

// Needs m_tinted to hold a value, because the property below dereferences it; show() assigns it
// just before the call.
void BrowserToolbarWidget::tint() {
    const TovrinColorRole role =
        m_tinted == BrowserSearchButtonTint::accent ? TovrinColorRole::accent : TovrinColorRole::primaryText;
    m_searchButton->setIcon(symbolIcon("magnifyingglass", appKitColor(role, tovrinDesign(this))));
    // Exposes the chosen tint as text on the button, since it cannot be read back from the icon.
    m_searchButton->setProperty("tovrinColorRole", QString::fromLatin1(rawValue(*m_tinted)));
}

void BrowserToolbarWidget::showSearchArea(const BrowserToolbarSnapshot& s, const BrowserToolbarRow& row) {
    const auto& area = row.search;
    m_searchArea->setEnabled(area.enabled);
    // When not presented, the area is squeezed to zero width instead of hidden. The minimum has to
    // drop too, because Qt lets a minimum win over a smaller maximum.
    if (area.presented) {
        m_searchArea->setMinimumWidth(area.widths.minimum);
        m_searchArea->setMaximumWidth(area.widths.maximum.value_or(QWIDGETSIZE_MAX));
    } else {
        m_searchArea->setMinimumWidth(0);
        m_searchArea->setMaximumWidth(0);
    }
    // The field's own minimum is lifted as well, so it does not ask for 72 points inside an area
    // of no width.
    m_field->setMinimumWidth(area.presented ? 72 : 0);
    m_field->setPresented(area.presented);
    m_field->setExpanded(m_expansion->expanded());
    // Picks the text by destination, matching the textEdited handler in buildSearchArea().
    m_field->setSearchText(shown(s.isMomentWatchDestination ? s.momentSourceSearchText : s.searchText));
    m_field->setScope(s.searchScope);
    m_field->setAvailableScopes(area.scopes);
    m_field->setShowsScopeMenu(area.showsScopeMenu);
    m_field->setPrompt(area.prompt ? std::optional<QString>(shown(*area.prompt)) : std::nullopt);

    // The chip also depends on the area being presented, so it does not stay visible in a
    // collapsed search.
    m_chip->setVisible(area.presented && area.chip.has_value());
    if (area.chip) {
        // The field keeps its 72 points; the name takes what the area leaves, elided in the middle.
        const int chrome = m_chip->sizeHint().width() - m_chipTitle->sizeHint().width() + 6;
        const int room = area.widths.maximum.value_or(QWIDGETSIZE_MAX) - 72 - chrome;
        // Keeps the name between 24 and 140 points: a room of 78 gives 78, a room of 8 gives 24,
        // and an area without a maximum gives 140.
        m_chipTitle->setMaximumWidth(std::clamp(room, 24, 140));
        m_chipTitle->setText(shown(area.chip->title));
        m_chip->setToolTip(shown(area.chip->tooltip));
    }
    // The value has three states: absent hides the spinner, false keeps its place but fades it
    // out, and true shows it spinning. The row therefore does not shift when a transcript search
    // starts or ends.
    m_transcriptActivity->setVisible(area.presented && area.transcriptActivity.has_value());
    const bool running = area.transcriptActivity.value_or(false);
    m_transcriptActivity->setSpinning(running);
    setFaded(m_transcriptActivity, !running);
    m_transcriptActivity->setAccessibleName(running ? QStringLiteral("Searching transcripts") : QString());

    // Last: the field may take focus for the request, and its focus
    // callback expands the search (already expanded by the request).
    m_field->setFocusRequest(s.focusRequest, s.acknowledgedFocusRequest);
}

}  // namespace tovrin
