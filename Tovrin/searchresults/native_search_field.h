#pragma once
// The browser's search field: a line edit with a "Search In" scope menu,
// the scope's prompt (or one given), the query's syntax painted as typed,
// focus taken on the next turn for each new focus request and acknowledged,
// focus and blur reported, editing ended by a click elsewhere in the window,
// one image file dropped on it handed on, and Escape in the empty field
// offered to the owner first (in a non-empty one it clears the text).
// While not presented it takes no width, draws nothing, ignores the mouse
// and leaves the accessibility tree, but stays alive to serve a focus request.
//
//   auto* field = new NativeSearchField;
//   field->setAvailableScopes({SearchScope::all, SearchScope::folder});
//   field->onScopeChosen = [&](SearchScope scope) { state.setSearchScope(scope); };
//   field->onFocusAcknowledged = [&](std::int64_t n) { state.acknowledgeBrowserSearchFocusRequest(n); };
//   field->setFocusRequest(state.browserSearchFocusRequest(), state.acknowledgedBrowserSearchFocusRequest());
//
// The text is the line edit's: show it with setSearchText, take the user's
// edits from QLineEdit::textEdited (once per keystroke). A popup of the
// field's own (its scope menu, its context menu) taking focus is not a blur.
// Main thread only.

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/searchresults/model/query_field_model.h"
#include "Tovrin/searchresults/model/search_field_drop.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QLineEdit>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QGraphicsOpacityEffect;
class QMimeData;
class QMenu;

namespace tovrin {

class NativeSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit NativeSearchField(QWidget* parent = nullptr);
    // The pending drop's clock, for tests and tools.
    NativeSearchField(SearchFieldDrop::Now now, std::shared_ptr<ContinuousDelayTimer> timer, QWidget* parent = nullptr);
    ~NativeSearchField() override;

    // Shown without echoing through textEdited; the cursor stays where it is
    // when the text is already the same.
    void setSearchText(const QString& text);

    SearchScope scope() const { return m_scope; }
    void setScope(SearchScope scope);
    const std::vector<SearchScope>& availableScopes() const { return m_scopes; }
    void setAvailableScopes(std::vector<SearchScope> scopes);
    bool showsScopeMenu() const { return m_showsScopeMenu; }
    void setShowsScopeMenu(bool shows);
    // Null while no menu is offered.
    QMenu* scopeMenu() const;

    // None: the scope's own prompt ("Search Transcripts").
    void setPrompt(std::optional<QString> prompt);
    QString prompt() const { return placeholderText(); }

    // Hiding or collapsing the field while it is edited ends the edit; the
    // blur is reported on the next turn, not during the owner's update.
    bool isPresented() const { return m_focus.presented; }
    void setPresented(bool presented);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Takes focus on the next turn when `request` differs from `acknowledged`,
    // then calls onFocusAcknowledged with it.
    void setFocusRequest(std::int64_t request, std::int64_t acknowledged);
    std::int64_t focusRequest() const { return m_focus.request; }

    const QuerySyntaxPresentation& presentation() const { return m_presentation; }
    bool hasOutsideClickMonitor() const { return m_monitorInstalled; }
    const SearchFieldDrop& drop() const { return *m_drop; }

    std::function<void()> onFocus;
    std::function<void()> onBlur;
    std::function<void(SearchScope)> onScopeChosen;
    // One local image file (by its extension) dropped on the field.
    std::function<void(const std::filesystem::path&)> onImageDrop;
    // Escape in the empty field; true consumes the key.
    std::function<bool()> onSupplementalCancel;
    std::function<void(std::int64_t)> onFocusAcknowledged;

    // The one local image file the data carries, if that is all it carries.
    static std::optional<std::filesystem::path> droppedImage(const QMimeData* data);

signals:
    // The scope menu (or its absence) was installed anew.
    void scopeMenuReplaced();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void configureScopeMenu();
    void rebuildScopeMenu();
    void applyPrompt();
    void refreshPresentation();
    void resignIfHidden();
    bool ownPopupHasFocus() const;
    void applyFocusRequest();
    bool inWindow() const;
    void scheduleFocusFollowUp();
    void installOutsideClickMonitor();
    void removeOutsideClickMonitor();
    std::optional<QRectF> scopeButtonRect() const;
    const AppKitDesignSnapshot& snapshot();

    SearchScope m_scope = SearchScope::all;
    std::vector<SearchScope> m_scopes;
    bool m_showsScopeMenu = true;
    std::optional<QString> m_prompt;
    bool m_expanded = true;
    bool m_focused = false;  // as last reported
    bool m_resigningForConfiguration = false;
    AcknowledgedFocusRequest m_focus;
    bool m_contextMenuOpen = false;
    bool m_monitorInstalled = false;
    OutsideClickTracker m_clicks;
    SearchScopeMenuConfiguration m_menuConfiguration;
    QuerySyntaxPresentation m_presentation;
    std::optional<AppKitDesignSnapshot> m_snapshot;
    std::unique_ptr<SearchFieldDrop> m_drop;

    QMenu* m_scopeMenu = nullptr;
    QAction* m_scopeAction = nullptr;
    QActionGroup* m_scopeGroup = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
};

}  // namespace tovrin
