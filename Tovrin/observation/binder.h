#pragma once
// Refreshes views when the properties they read change, at most once per
// event-loop turn however many of them changed, and never after the view is
// gone.
//
//   Binder binder;
//   binder.bind(toolbar, search, {SearchProperty::searchText, SearchProperty::searchScope},
//               [toolbar, &search] { toolbar->show(search.searchText(), search.searchScope()); });
//   binder.bind(sidebar, {{places, {PlacesKey::favorites}}, {window, {WindowKey::isExpanded}}},
//               [&] { sidebar->show(places.favorites(), window.isExpanded()); });  // several sources, one refresh
//   binder.track(inspector, [&] { inspector->show(state.selection()); });  // reads recorded on each refresh
//
// bind() refreshes only on later changes; track() refreshes at once and then
// on a change of anything the last refresh read and that outlived it (a
// refresh may destroy what it read, as a host replacing its view does). A refresh that changes
// properties its own view reads schedules one more refresh on the next turn,
// not a loop within this one. Recording mode keeps which views refreshed, in
// order, for tests. Main thread only.

#include "Tovrin/observation/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tovrin {

class Binder final : public QObject {
    Q_OBJECT
public:
    explicit Binder(QObject* parent = nullptr);
    ~Binder() override;

    // Replaces any earlier binding of `view`. The source must outlive the
    // binding or be destroyed first (its bindings are then dropped).
    void bind(QObject* view, const ObservableObject& source, std::initializer_list<PropertyId> ids,
              std::function<void()> refresh);
    void bind(QObject* view, const ObservableObject& source, const std::vector<PropertyId>& ids,
              std::function<void()> refresh);
    // Properties of several sources behind one refresh.
    struct Sources {
        const ObservableObject& source;
        std::vector<PropertyId> ids;
    };
    void bind(QObject* view, const std::vector<Sources>& sources, std::function<void()> refresh);
    void track(QObject* view, std::function<void()> refresh);
    void unbind(QObject* view);

    bool isBound(const QObject* view) const;
    bool isDirty(const QObject* view) const;
    // Runs the pending refreshes now (also what the next turn does).
    void flush();

    void setRecording(bool recording) { m_recording = recording; }
    // The object names of the refreshed views, in refresh order.
    const std::vector<QString>& recordedRefreshes() const { return m_recorded; }
    // How often a bound view has refreshed since it was bound.
    int refreshCount(const QObject* view) const;
    void clearRecording() { m_recorded.clear(); }

signals:
    // After each flush that ran at least one refresh.
    void flushed(int refreshes);

private:
    struct View;
    struct Source;
    class Recorder;

    View& install(QObject* view, std::function<void()> refresh, bool tracked);
    void subscribe(View& view, const ObservableObject& source, PropertyId id);
    void unsubscribeAll(View& view);
    void sourceChanged(const ObservableObject* source, PropertyId id);
    void forgetSource(const ObservableObject* source);
    void schedule();
    void run(View& view);

    std::unordered_map<const QObject*, std::unique_ptr<View>> m_views;
    std::unordered_map<const ObservableObject*, std::unique_ptr<Source>> m_sources;
    std::vector<View*> m_dirty;
    bool m_scheduled = false;
    bool m_recording = false;
    std::vector<QString> m_recorded;
};

}  // namespace tovrin
