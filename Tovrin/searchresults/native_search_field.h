#pragma once
// The browser's search field: a line edit with a "Search In" scope menu,
// the scope's prompt (or one given), focus taken for each new focus request
// and acknowledged, focus and blur reported, an image file dropped on it
// handed on, and Escape in the empty field offered to the owner first.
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
// edits from QLineEdit::textEdited. A popup of the field's own (its scope
// menu, its context menu) taking focus is not a blur. Main thread only.

#include "TovrinInteractionTypes/search_scope.h"

#include <QLineEdit>

#include <cstdint>
#include <filesystem>
#include <functional>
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

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    // Takes focus when `request` is new and differs from `acknowledged`,
    // then calls onFocusAcknowledged with it.
    void setFocusRequest(std::int64_t request, std::int64_t acknowledged);
    std::int64_t focusRequest() const { return m_focusRequest; }

    std::function<void()> onFocus;
    std::function<void()> onBlur;
    std::function<void(SearchScope)> onScopeChosen;
    // One local image file (by its content type) dropped on the field.
    std::function<void(const std::filesystem::path&)> onImageDrop;
    // Escape in the empty field; true consumes the key.
    std::function<bool()> onSupplementalCancel;
    std::function<void(std::int64_t)> onFocusAcknowledged;

    // The one local image file the data carries, if that is all it carries.
    static std::optional<std::filesystem::path> droppedImage(const QMimeData* data);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildScopeMenu();
    void applyPrompt();
    bool ownPopupHasFocus() const;
    void serveFocusRequest();

    SearchScope m_scope = SearchScope::all;
    std::vector<SearchScope> m_scopes;
    bool m_showsScopeMenu = true;
    std::optional<QString> m_prompt;
    bool m_presented = true;
    bool m_expanded = false;
    bool m_focused = false;  // as last reported
    std::int64_t m_focusRequest = 0;
    std::int64_t m_acknowledged = 0;
    bool m_contextMenuOpen = false;

    QMenu* m_scopeMenu = nullptr;
    QAction* m_scopeAction = nullptr;
    QActionGroup* m_scopeGroup = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
};

}  // namespace tovrin
