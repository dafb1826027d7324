#pragma once
// Whether the browser toolbar's search is expanded and focused: the
// toolbar's own state, not the application's. Focus expands it at once; a
// blur collapses it 0.18 s later unless the field is focused again by then,
// and in the minimum tier never while a search is active.
//
//   ToolbarSearchExpansion expansion(timer, [&] { return ToolbarCollapseConditions{tier(), isActive()}; });
//   expansion.fieldDidBlur();               // a collapse is scheduled
//   expansion.fieldDidFocus();              // ... and cancelled
//   if (expansion.expandSearch()) state.requestBrowserSearchFocus();
//
// Main thread only; the timer fires there.

#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

// What a scheduled collapse reads when it runs.
struct ToolbarCollapseConditions {
    AppPaneLayoutTier tier = AppPaneLayoutTier::wide;
    bool hasActiveSearchCriteria = false;
};

class ToolbarSearchExpansion final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { isExpanded = 1, isFocused, isAuxiliaryActive };

    static constexpr std::chrono::milliseconds kCollapseDelay{180};

    ToolbarSearchExpansion(std::shared_ptr<DelayTimer> timer, std::function<ToolbarCollapseConditions()> conditions,
                           QObject* parent = nullptr);
    ~ToolbarSearchExpansion() override;

    bool expanded() const { return m_isExpanded.get(); }
    bool focused() const { return m_isFocused.get(); }
    // Nothing sets it yet: only focus and the tier decide a collapse.
    bool auxiliaryActive() const { return m_isAuxiliaryActive.get(); }
    // A collapse is scheduled and not cancelled.
    bool isCollapsePending() const { return m_pending.has_value(); }

    // The field took focus: focused, the pending collapse cancelled, expanded.
    void fieldDidFocus();
    // The field lost focus: not focused, a collapse scheduled (replacing one pending).
    void fieldDidBlur();
    // The search button: the pending collapse cancelled, expanded. Returns
    // true: the caller raises a focus request.
    bool expandSearch();
    // Collapse Search: not focused and collapsed at once.
    void collapseSearch();
    // A new focus request number: expanded when it differs from the
    // acknowledged one, else nothing.
    void focusRequestDidChange(std::int64_t request, std::int64_t acknowledged);

private:
    void cancelCollapse();
    void collapseFired(std::uint64_t generation);

    std::shared_ptr<DelayTimer> m_timer;
    std::function<ToolbarCollapseConditions()> m_conditions;
    std::optional<std::stop_source> m_pending;
    std::uint64_t m_generation = 0;  // a fired sleep of an older generation does nothing

    Property<bool> m_isExpanded{*this, isExpanded, false};
    Property<bool> m_isFocused{*this, isFocused, false};
    Property<bool> m_isAuxiliaryActive{*this, isAuxiliaryActive, false};
};

}  // namespace tovrin
