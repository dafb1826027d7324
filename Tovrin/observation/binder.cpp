/*
 * Reruns a view's refresh function after properties it depends on have changed. A subscription is
 * kept on both sides, in the view's reads and in the source's readers, and the two must always
 * agree. A change marks the reading views dirty and queues one flush on the event loop, which then
 * runs each refresh once. Tracked views have no fixed property list: run records what the refresh
 * reads and subscribes to that. Readers and m_dirty hold raw View pointers, so a view must leave
 * both before its entry is erased.
 */
#include "Tovrin/observation/binder.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace tovrin {

struct Binder::View {
    QPointer<QObject> object;
    std::function<void()> refresh;
    bool tracked = false;
    bool dirty = false;
    // Counts runs of this binding alone; binding the view again makes a new entry that starts at
    // 0.
    int refreshes = 0;
    std::vector<std::pair<const ObservableObject*, PropertyId>> reads;
    QMetaObject::Connection destroyed;
};

// Made at the first subscription to an object and kept until that object is destroyed or the
// binder goes, even when no readers are left.
struct Binder::Source {
    QMetaObject::Connection changed;
    QMetaObject::Connection destroyed;
    std::unordered_map<PropertyId, std::vector<View*>> readers;
};

// Records the reads of one tracked refresh, and whether each source it read
// outlived the refresh: one that the refresh destroyed (a view it replaced
// owned it) is never subscribed to.
class Binder::Recorder final : public ObservationReads {
public:
    void recordRead(const ObservableObject& owner, PropertyId id) override {
        const auto source = std::find_if(m_sources.begin(), m_sources.end(),
                                         [&owner](const auto& known) { return known.first == &owner; });
        if (source == m_sources.end())
            m_sources.emplace_back(&owner, &owner);
        else if (!source->second)
            source->second = &owner;  // a new object where a destroyed one was
        // A property read several times in one refresh is kept once, in the order of first
        // reading.
        const std::pair<const ObservableObject*, PropertyId> read(&owner, id);
        if (std::find(m_reads.begin(), m_reads.end(), read) == m_reads.end()) m_reads.push_back(read);
    }
    // The reads whose source still exists.
    std::vector<std::pair<const ObservableObject*, PropertyId>> liveReads() const {
        std::vector<std::pair<const ObservableObject*, PropertyId>> live;
        for (const auto& read : m_reads) {
            const auto source = std::find_if(m_sources.begin(), m_sources.end(),
                                             [&read](const auto& known) { return known.first == read.first; });
            if (source != m_sources.end() && source->second) live.push_back(read);
        }
        return live;
    }

private:
    std::vector<std::pair<const ObservableObject*, PropertyId>> m_reads;
    std::vector<std::pair<const ObservableObject*, QPointer<const ObservableObject>>> m_sources;
};

Binder::Binder(QObject* parent) : QObject(parent) {}

// The connections are cut before the maps go down. Destroying a stored refresh function may
// destroy an object it owns, and its destroyed signal would otherwise call back into a map that is
// being torn down.
Binder::~Binder() {
    for (auto& [source, entry] : m_sources) {
        disconnect(entry->changed);
        disconnect(entry->destroyed);
    }
    for (auto& [object, view] : m_views) disconnect(view->destroyed);
}

Binder::View& Binder::install(QObject* view, std::function<void()> refresh, bool tracked) {
    unbind(view);
    auto entry = std::make_unique<View>();
    entry->object = view;
    entry->refresh = std::move(refresh);
    entry->tracked = tracked;
    // The QObject part is all that is left when destroyed() arrives; only
    // the address is used.
    entry->destroyed = connect(view, &QObject::destroyed, this, [this, view] { unbind(view); });
    // The entry lives on the heap, so this reference stays good after the pointer moves into the
    // map, until the view is unbound.
    View& placed = *entry;
    m_views.emplace(view, std::move(entry));
    return placed;
}

void Binder::bind(QObject* view, const ObservableObject& source, std::initializer_list<PropertyId> ids,
                  std::function<void()> refresh) {
    bind(view, source, std::vector<PropertyId>(ids), std::move(refresh));
}

// Does not run the refresh; the first run comes after a listed property changes.
void Binder::bind(QObject* view, const ObservableObject& source, const std::vector<PropertyId>& ids,
                  std::function<void()> refresh) {
    View& entry = install(view, std::move(refresh), false);
    for (PropertyId id : ids) subscribe(entry, source, id);
}

void Binder::bind(QObject* view, const std::vector<Sources>& sources, std::function<void()> refresh) {
    View& entry = install(view, std::move(refresh), false);
    for (const Sources& each : sources)
        for (PropertyId id : each.ids) subscribe(entry, each.source, id);
}

// The first run happens at once because it is what finds the properties to subscribe to.
void Binder::track(QObject* view, std::function<void()> refresh) {
    View& entry = install(view, std::move(refresh), true);
    run(entry);
}

void Binder::unbind(QObject* view) {
    const auto it = m_views.find(view);
    if (it == m_views.end()) return;
    View* entry = it->second.get();
    unsubscribeAll(*entry);
    disconnect(entry->destroyed);
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), entry), m_dirty.end());
    m_views.erase(it);
}

bool Binder::isBound(const QObject* view) const { return m_views.contains(view); }

bool Binder::isDirty(const QObject* view) const {
    const auto it = m_views.find(view);
    return it != m_views.end() && it->second->dirty;
}

int Binder::refreshCount(const QObject* view) const {
    const auto it = m_views.find(view);
    return it == m_views.end() ? 0 : it->second->refreshes;
}

void Binder::subscribe(View& view, const ObservableObject& source, PropertyId id) {
    const std::pair<const ObservableObject*, PropertyId> read(&source, id);
    if (std::find(view.reads.begin(), view.reads.end(), read) != view.reads.end()) return;
    view.reads.push_back(read);
    auto& entry = m_sources[&source];
    if (!entry) {
        entry = std::make_unique<Source>();
        const ObservableObject* key = &source;
        entry->changed = connect(&source, &ObservableObject::changed, this,
                                 [this, key](PropertyId changed) { sourceChanged(key, changed); });
        entry->destroyed = connect(&source, &QObject::destroyed, this, [this, key] { forgetSource(key); });
    }
    // The duplicate check above keeps a view from appearing twice in one list.
    entry->readers[id].push_back(&view);
}

void Binder::unsubscribeAll(View& view) {
    for (const auto& [source, id] : view.reads) {
        const auto it = m_sources.find(source);
        if (it == m_sources.end()) continue;
        auto readers = it->second->readers.find(id);
        if (readers == it->second->readers.end()) continue;
        auto& list = readers->second;
        list.erase(std::remove(list.begin(), list.end(), &view), list.end());
        if (list.empty()) it->second->readers.erase(readers);
    }
    view.reads.clear();
}

void Binder::forgetSource(const ObservableObject* source) {
    const auto it = m_sources.find(source);
    if (it == m_sources.end()) return;
    // The address must also leave each view's reads. A later object could be placed at the same
    // address, and subscribe would then take it for already known and skip it.
    for (auto& [id, readers] : it->second->readers)
        for (View* view : readers)
            std::erase_if(view->reads, [source](const auto& read) { return read.first == source; });
    disconnect(it->second->changed);
    disconnect(it->second->destroyed);
    m_sources.erase(it);
}

void Binder::sourceChanged(const ObservableObject* source, PropertyId id) {
    const auto it = m_sources.find(source);
    if (it == m_sources.end()) return;
    const auto readers = it->second->readers.find(id);
    if (readers == it->second->readers.end()) return;
    for (View* view : readers->second) {
        // Three changes before the next flush thus give one entry in m_dirty and one refresh.
        if (view->dirty) continue;
        view->dirty = true;
        m_dirty.push_back(view);
    }
    schedule();
}

void Binder::schedule() {
    if (m_scheduled || m_dirty.empty()) return;
    m_scheduled = true;
    // Queued, so a refresh does not run inside the code that changed the property. Changes made
    // before control returns to the event loop share this one call.
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void Binder::run(View& view) {
    // Cleared before the refresh, so that a change the refresh itself causes can mark the view
    // again for the next flush.
    view.dirty = false;
    if (!view.object) return;
    ++view.refreshes;
    if (m_recording)
        m_recorded.push_back(view.object->objectName().isEmpty()
                                 ? QString::fromLatin1(view.object->metaObject()->className())
                                 : view.object->objectName());
    if (!view.tracked) {
        view.refresh();
        return;
    }
    // Copied out first, because view may no longer exist once the refresh returns.
    QObject* const object = view.object;
    Recorder recorder;
    {
        const ObservationReads::Scope scope(&recorder);
        view.refresh();
    }
    // The refresh may have unbound or replaced its own view.
    const auto it = m_views.find(object);
    if (it == m_views.end() || it->second.get() != &view) return;
    // Subscriptions follow the latest run: if the last one read a and b and this one read only a,
    // changes to b no longer matter.
    unsubscribeAll(view);
    for (const auto& [source, id] : recorder.liveReads()) subscribe(view, *source, id);
}

void Binder::flush() {
    m_scheduled = false;
    std::vector<QPointer<QObject>> pending;
    pending.reserve(m_dirty.size());
    // Guarded pointers replace the View pointers because a refresh may unbind or destroy views
    // that are still waiting in this round.
    for (View* view : m_dirty) pending.emplace_back(view->object);
    m_dirty.clear();
    int refreshed = 0;
    for (const QPointer<QObject>& object : pending) {
        if (!object) continue;
        const auto it = m_views.find(object.data());
        // A view that was unbound is gone from the map, and one that was bound again has a fresh
        // entry that is not dirty, so both are passed over.
        if (it == m_views.end() || !it->second->dirty) continue;
        run(*it->second);
        ++refreshed;
    }
    schedule();  // changes made by the refreshes wait for the next turn
    if (refreshed > 0) emit flushed(refreshed);
}

}  // namespace tovrin
