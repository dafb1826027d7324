/*
 * Expands the toolbar's search at once on focus and collapses it after a delay on blur. Focus,
 * blur, expandSearch() and destruction pass through cancelCollapse(), so at most one scheduled
 * collapse counts, and collapseFired() decides from the state at firing time, not at the blur.
 */
#include "Tovrin/browsercontent/toolbar_search_expansion.h"

#include <QPointer>

namespace tovrin {

ToolbarSearchExpansion::ToolbarSearchExpansion(std::shared_ptr<DelayTimer> timer,
                                               std::function<ToolbarCollapseConditions()> conditions, QObject* parent)
    : ObservableObject(parent), m_timer(std::move(timer)), m_conditions(std::move(conditions)) {}

ToolbarSearchExpansion::~ToolbarSearchExpansion() { cancelCollapse(); }

void ToolbarSearchExpansion::cancelCollapse() {
    // The stop drops the sleep where the timer honours it; the generation
    // makes one that fires anyway do nothing.
    ++m_generation;
    if (m_pending) m_pending->request_stop();
    m_pending.reset();
}

void ToolbarSearchExpansion::fieldDidFocus() {
    m_isFocused.set(true);
    cancelCollapse();
    m_isExpanded.set(true);
}

void ToolbarSearchExpansion::fieldDidBlur() {
    m_isFocused.set(false);
    cancelCollapse();
    // Without a timer a blur leaves the search expanded.
    if (!m_timer) return;
    std::stop_source stop;
    m_pending = stop;
    // Read after cancelCollapse() has raised it; an earlier copy would not match when the sleep
    // fires.
    const std::uint64_t generation = m_generation;
    // The timer is shared and may outlive this object; the guarded pointer is then null.
    QPointer<ToolbarSearchExpansion> self(this);
    m_timer->sleep(kCollapseDelay, stop.get_token(), [self, generation] {
        if (self) self->collapseFired(generation);
    });
}

void ToolbarSearchExpansion::collapseFired(std::uint64_t generation) {
    if (generation != m_generation) return;
    m_pending.reset();
    if (m_isAuxiliaryActive.get() || m_isFocused.get()) return;
    // An empty function yields the default wide tier, so the collapse goes ahead.
    const ToolbarCollapseConditions conditions = m_conditions ? m_conditions() : ToolbarCollapseConditions{};
    if (conditions.tier == AppPaneLayoutTier::minimum && conditions.hasActiveSearchCriteria) return;
    m_isExpanded.set(false);
}

bool ToolbarSearchExpansion::expandSearch() {
    cancelCollapse();
    m_isExpanded.set(true);
    return true;
}

void ToolbarSearchExpansion::collapseSearch() {
    m_isFocused.set(false);
    m_isExpanded.set(false);
}

void ToolbarSearchExpansion::focusRequestDidChange(std::int64_t request, std::int64_t acknowledged) {
    if (request != acknowledged) m_isExpanded.set(true);
}

}  // namespace tovrin
