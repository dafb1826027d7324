/*
 * Builds the viewers' chrome buttons on one base that draws a tinted symbol and runs a stored
 * action on click. The base redraws its icon when tint, palette or parent changes, and skips the
 * work when neither the design context nor the tint differs from the last drawing. The derived
 * controls mostly set titles, identifiers and help once in their constructors. Two go further: the
 * floating back button keeps its own position in its parent, and the transcript toggle follows the
 * window model.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"

#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tovrin {

namespace ButtonLabels = ViewerButtonLabels;

namespace {

QString shortcutHelp(const QString& title, const CommandShortcutPolicy::Shortcut& row) {
    return viewerHelpText(title, linuxShortcutText(row));
}

}  // namespace

QString viewerBackShortcutHelp() { return shortcutHelp(QString::fromLatin1(ButtonLabels::backTitle), CommandShortcutPolicy::back); }
QString viewerFitShortcutHelp() { return shortcutHelp(QString::fromLatin1(ButtonLabels::fitTitle), CommandShortcutPolicy::fit); }
QString viewerActualSizeShortcutHelp() {
    return shortcutHelp(QString::fromLatin1(ButtonLabels::actualSizeTitle), CommandShortcutPolicy::actualSize);
}
// Both states share one shortcut row; only the label in front of the key changes with the sidebar.
QString viewerTranscriptShortcutHelp(bool sidebarShown) {
    return shortcutHelp(ButtonLabels::transcriptToggleLabel(sidebarShown), CommandShortcutPolicy::showHideTranscript);
}
QString viewerMuteShortcutHelp(bool isMuted) {
    return shortcutHelp(ViewerVolumeLabels::muteLabel(isMuted), CommandShortcutPolicy::mute);
}

// ---- ViewerSymbolButton

ViewerSymbolButton::ViewerSymbolButton(QString title, std::string symbolName, std::function<void()> action,
                                       QWidget* parent)
    : QToolButton(parent), m_symbolName(std::move(symbolName)), m_action(std::move(action)) {
    setText(title);
    setAutoRaise(true);
    // Tab reaches the button, but a click does not take the keyboard focus from the widget that
    // has it.
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The slot looks up m_action at each click, so setAction takes effect without a new
    // connection, and an empty action makes the click do nothing.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_action) m_action();
    });
    tovrinForeground(this, m_tint);
    restyle();
}

void ViewerSymbolButton::setTint(TovrinColorRole role) {
    // Callers may set the tint on every refresh; an unchanged role costs nothing.
    if (role == m_tint) return;
    // Stored before the calls below, because restyle draws with m_tint, also when a palette change
    // reaches it through event().
    m_tint = role;
    tovrinForeground(this, m_tint);
    restyle();
}

// Only the style changes; the text stays set, so the title can be shown again later. The size hint
// differs between the two styles, hence updateGeometry for a surrounding layout.
void ViewerSymbolButton::setShowsTitle(bool showsTitle) {
    m_showsTitle = showsTitle;
    setToolButtonStyle(showsTitle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    updateGeometry();
}

bool ViewerSymbolButton::event(QEvent* event) {
    // The design root repaints its window's palette when its context changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
    return QToolButton::event(event);
}

// Draws the icon for the current context and tint. m_styledFor is empty before the first call, so
// that one always draws.
void ViewerSymbolButton::restyle() {
    const TovrinDesignContext context = tovrinDesign(this);
    if (m_styledFor && m_styledFor->first == context && m_styledFor->second == m_tint) return;
    // Recorded before setIcon, so a nested call for the same context and tint returns at the check
    // above.
    m_styledFor = {context, m_tint};
    setIcon(symbolIcon(m_symbolName, appKitColor(m_tint, context)));
}

void ViewerBackLabel::applyTo(ViewerSymbolButton* button) const {
    button->setShowsTitle(!iconOnly);
    // Ideal size both ways: a narrow bar neither wraps nor cuts "Back".
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- The controls

ViewerBackButton::ViewerBackButton(bool iconOnly, const QString& helpText, std::function<void()> action,
                                   QWidget* parent)
    : ViewerSymbolButton(ButtonLabels::localizedTitle(ButtonLabels::backTitle), ButtonLabels::backSymbol, std::move(action), parent) {
    // The text stays set even when only the symbol is drawn; the accessible name below is given
    // separately and does not pass through localizedTitle.
    ViewerBackLabel{iconOnly}.applyTo(this);
    setAutomationIdentifier(this, InteractionID::Viewer::back);
    setAccessibleName(QString::fromLatin1(ButtonLabels::backTitle));
    setToolTip(helpText);
}

ImmersiveBackButton::ImmersiveBackButton(std::function<void(bool)> onHover, std::function<void()> action,
                                         QWidget* parent)
    : ViewerSymbolButton(ButtonLabels::localizedTitle(ButtonLabels::backTitle), ButtonLabels::backSymbol, std::move(action), parent),
      m_onHover(std::move(onHover)) {
    ViewerBackLabel{true}.applyTo(this);
    setAutoRaise(true);
    // The size must be fixed before place() runs, which uses width() to find the position in a
    // right-to-left layout.
    setFixedSize(ButtonLabels::immersiveBackWidth, ButtonLabels::immersiveBackHeight);
    tovrinMaterialBackground(this, TovrinMaterialRole::floatingChrome,
                             TovrinShape::roundedRectangle(ButtonLabels::immersiveBackCornerRadius));
    setAutomationIdentifier(this, InteractionID::Viewer::back);
    setAccessibleName(QString::fromLatin1(ButtonLabels::backTitle));
    setToolTip(viewerBackShortcutHelp());
    setAttribute(Qt::WA_Hover);
    // The button is positioned by hand rather than by a layout, so it watches the parent given
    // here for changes that move its edge.
    if (parent) parent->installEventFilter(this);
    place();
}

bool ImmersiveBackButton::eventFilter(QObject* watched, QEvent* event) {
    // The leading edge moves with the parent's width in a right-to-left layout.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    // The base does not consume the event, so the parent still handles its own resize.
    return ViewerSymbolButton::eventFilter(watched, event);
}

// Without a parent there is nothing to measure against and the button stays where it is. In a
// parent 800 wide, with the button 30 wide and a padding of 16, x is 16 left to right and 800 - 16
// - 30 = 754 right to left.
void ImmersiveBackButton::place() {
    if (!parentWidget()) return;
    const bool rightToLeft = parentWidget()->layoutDirection() == Qt::RightToLeft;
    const int x = rightToLeft ? parentWidget()->width() - ButtonLabels::immersiveBackLeadingPadding - width()
                              : ButtonLabels::immersiveBackLeadingPadding;
    move(x, ButtonLabels::immersiveBackTopPadding);
    // Raised on each placement; a sibling added or raised afterwards lies above the button until
    // place() runs again.
    raise();
}

// The hover callback runs before the base handles the event and the button is still used
// afterwards, so the callback must not delete it. The event is always passed on, since the base
// restyles from here too.
bool ImmersiveBackButton::event(QEvent* event) {
    if (m_onHover) {
        if (event->type() == QEvent::Enter) m_onHover(true);
        else if (event->type() == QEvent::Leave) m_onHover(false);
    }
    return ViewerSymbolButton::event(event);
}

ViewerFitButton::ViewerFitButton(std::function<void()> action, QWidget* parent)
    : ViewerSymbolButton(QString::fromLatin1(ButtonLabels::fitTitle), ButtonLabels::fitSymbol, std::move(action), parent) {
    setAutomationIdentifier(this, InteractionID::Viewer::fit);
    setToolTip(viewerFitShortcutHelp());
}

ViewerActualSizeButton::ViewerActualSizeButton(std::function<void()> action, QWidget* parent)
    : ViewerSymbolButton(QString::fromLatin1(ButtonLabels::actualSizeTitle), ButtonLabels::actualSizeSymbol, std::move(action),
                         parent) {
    setAutomationIdentifier(this, InteractionID::Viewer::actualSize);
    setToolTip(viewerActualSizeShortcutHelp());
}

ViewerTrashButton::ViewerTrashButton(bool isEnabled, std::function<void()> action, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Without margins the holder is just as large as its button, so its tooltip covers the same
    // area.
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new ViewerSymbolButton(QString::fromLatin1(ButtonLabels::trashTitle), ButtonLabels::trashSymbol,
                                      std::move(action), this);
    m_button->setShowsTitle(false);
    row->addWidget(m_button);
    const QString help = QString::fromLatin1(ButtonLabels::trashTitle);
    m_button->setToolTip(help);
    setToolTip(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setActionEnabled(isEnabled);
}

// Only the inner button is switched; the holder stays enabled and so keeps offering its tooltip.
void ViewerTrashButton::setActionEnabled(bool isEnabled) { m_button->setEnabled(isEnabled); }

// Qt counts a child of a disabled widget as disabled, so this is also false while the holder or
// one of its ancestors is disabled, even after setActionEnabled(true).
bool ViewerTrashButton::isActionEnabled() const { return m_button->isEnabled(); }

ViewerTranscriptToggleButton::ViewerTranscriptToggleButton(WindowModel& window, bool showsTitle, QWidget* parent)
    : ViewerSymbolButton(ButtonLabels::localizedTitle(ButtonLabels::transcriptTitle), ButtonLabels::transcriptSymbol,
                         [&window] { window.toggleTranscriptSidebar(); }, parent),
      m_window(window) {
    setShowsTitle(showsTitle);
    m_binder.track(this, [this] { refresh(); });
}

// A click changes only the model; label, help and colour follow from here, so a change made
// elsewhere looks the same. Any visibility other than shown counts as hidden. The label names what
// the next click does: with the sidebar shown it offers to hide it, in the accent colour.
void ViewerTranscriptToggleButton::refresh() {
    const bool shown = m_window.transcriptSidebarVisibility() == TranscriptSidebarVisibility::shown;
    setAccessibleName(ButtonLabels::transcriptToggleLabel(shown));
    setToolTip(viewerTranscriptShortcutHelp(shown));
    setTint(shown ? TovrinColorRole::accent : TovrinColorRole::primaryText);
}

// Each action moves into its own button, and both buttons are children of this widget and are
// deleted with it. The row follows the layout direction, so Previous stands on the right in a
// right-to-left layout.
ViewerNavigationButtons::ViewerNavigationButtons(int spacing, const QString& previousHelp, const QString& nextHelp,
                                                 std::function<void()> previous, std::function<void()> next,
                                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    m_previous = new ViewerSymbolButton(ButtonLabels::localizedTitle(ButtonLabels::previousTitle), ButtonLabels::previousSymbol,
                                        std::move(previous), this);
    setAutomationIdentifier(m_previous, InteractionID::Viewer::previous);
    m_previous->setToolTip(previousHelp);
    m_next = new ViewerSymbolButton(ButtonLabels::localizedTitle(ButtonLabels::nextTitle), ButtonLabels::nextSymbol, std::move(next), this);
    setAutomationIdentifier(m_next, InteractionID::Viewer::next);
    m_next->setToolTip(nextHelp);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
}

}  // namespace tovrin
