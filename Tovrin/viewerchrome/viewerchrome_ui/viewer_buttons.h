#pragma once
// The small controls every viewer shows in its chrome, defined once so their
// titles, symbols, identifiers and help texts are the same everywhere: back
// (in the bar and floating over the picture), fit, actual size, move to
// Trash, the transcript toggle and previous/next. None keeps state or decides
// when it is available: the viewer passes actions, help texts and the
// enabled flag. They install no shortcut; where the shortcut table has a row
// for them, the help text shows its key as this desktop writes it
// ("Fit (Ctrl+0 or 0)").
//
//   auto* fit = new ViewerFitButton([&] { viewer.fit(); }, bar);
//   auto* nav = new ViewerNavigationButtons(6, "Previous Item", "Next Item",
//                                           [&] { viewer.previous(); }, [&] { viewer.next(); }, bar);
//   nav->previousButton()->setEnabled(viewer.hasPrevious());
//
// Buttons show their title beside the symbol unless told to show the
// symbol only (setShowsTitle(false), or an icon-only back label). Each runs
// its action once per click. Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/observation/binder.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tovrin {

class WindowModel;

// The shortcut table's rows these controls name, in their shown form.
QString viewerBackShortcutHelp();        // "Back (Alt+Left or Esc)"
QString viewerFitShortcutHelp();         // "Fit (Ctrl+0 or 0)"
QString viewerActualSizeShortcutHelp();  // "Actual Size (Ctrl+1 or 1)"
// The transcript toggle's label with the Show/Hide Transcript row.
QString viewerTranscriptShortcutHelp(bool sidebarShown);
QString viewerMuteShortcutHelp(bool isMuted);  // "Mute (M)"

// A tool button drawing a system symbol in a colour role (redrawn when the
// design context changes) with its title; the base of the controls below.
class ViewerSymbolButton : public QToolButton {
    Q_OBJECT
public:
    ViewerSymbolButton(QString title, std::string symbolName, std::function<void()> action, QWidget* parent = nullptr);

    const std::string& symbolName() const { return m_symbolName; }
    TovrinColorRole tint() const { return m_tint; }
    void setTint(TovrinColorRole role);
    // Title beside the symbol, or the symbol only; one line either way.
    void setShowsTitle(bool showsTitle);
    bool showsTitle() const { return m_showsTitle; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    std::string m_symbolName;
    TovrinColorRole m_tint = TovrinColorRole::primaryText;
    bool m_showsTitle = true;
    std::function<void()> m_action;
    std::optional<std::pair<TovrinDesignContext, TovrinColorRole>> m_styledFor;
};

// Title "Back", symbol "chevron.backward"; with iconOnly the symbol alone.
// Held at its ideal size, so a narrow bar cannot wrap or cut the title.
struct ViewerBackLabel {
    bool iconOnly = false;
    void applyTo(ViewerSymbolButton* button) const;
};

// "viewer.back", spoken "Back"; the help text is the viewer's.
class ViewerBackButton final : public ViewerSymbolButton {
    Q_OBJECT
public:
    ViewerBackButton(bool iconOnly, const QString& helpText, std::function<void()> action, QWidget* parent = nullptr);
};

// The back button floating over the picture in the immersive mode: the
// chevron in a 30 × 28 frame that is all hit area, on a rounded plate of
// the floating chrome material (opaque under reduced transparency), above
// its siblings, 16 from its parent's leading and 44 from its top edge.
// onHover hears true on enter and false on leave.
class ImmersiveBackButton final : public ViewerSymbolButton {
    Q_OBJECT
public:
    ImmersiveBackButton(std::function<void(bool)> onHover, std::function<void()> action, QWidget* parent = nullptr);
    // Moves it to its place in the parent and above the siblings.
    void place();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(bool)> m_onHover;
};

// "viewer.fit", help "Fit (…)".
class ViewerFitButton final : public ViewerSymbolButton {
    Q_OBJECT
public:
    explicit ViewerFitButton(std::function<void()> action, QWidget* parent = nullptr);
};

// "viewer.actual-size", help "Actual Size (…)".
class ViewerActualSizeButton final : public ViewerSymbolButton {
    Q_OBJECT
public:
    explicit ViewerActualSizeButton(std::function<void()> action, QWidget* parent = nullptr);
};

// The symbol only, help "Move to Trash" in both states; no identifier.
// Qt shows no tooltip over a disabled widget, so the button sits in a holder
// that keeps the help while the button is disabled.
class ViewerTrashButton final : public QWidget {
    Q_OBJECT
public:
    ViewerTrashButton(bool isEnabled, std::function<void()> action, QWidget* parent = nullptr);

    ViewerSymbolButton* button() const { return m_button; }
    // Disabled, the button is drawn faded and ignores clicks.
    void setActionEnabled(bool isEnabled);
    bool isActionEnabled() const;

private:
    ViewerSymbolButton* m_button = nullptr;
};

// "Show Transcript" in the primary text colour while the sidebar is hidden,
// "Hide Transcript" in the accent colour while it shows; a click toggles
// the state's sidebar (stored). Follows changes made elsewhere. No identifier.
class ViewerTranscriptToggleButton final : public ViewerSymbolButton {
    Q_OBJECT
public:
    ViewerTranscriptToggleButton(WindowModel& window, bool showsTitle, QWidget* parent = nullptr);

private:
    void refresh();

    WindowModel& m_window;
    Binder m_binder;
};

// Previous ("viewer.previous") then Next ("viewer.next") side by side,
// `spacing` apart; the viewer disables or hides them from outside.
class ViewerNavigationButtons final : public QWidget {
    Q_OBJECT
public:
    ViewerNavigationButtons(int spacing, const QString& previousHelp, const QString& nextHelp,
                            std::function<void()> previous, std::function<void()> next, QWidget* parent = nullptr);

    ViewerSymbolButton* previousButton() const { return m_previous; }
    ViewerSymbolButton* nextButton() const { return m_next; }

private:
    ViewerSymbolButton* m_previous = nullptr;
    ViewerSymbolButton* m_next = nullptr;
};

}  // namespace tovrin
