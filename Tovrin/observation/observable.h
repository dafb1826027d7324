#pragma once
// An object whose observed properties announce their changes through one
// signal carrying the property's id, so a state with hundreds of properties
// declares no signal per property.
//
//   class PlayerState : public ObservableObject {
//   public:
//       enum Key : PropertyId { volume = 1, title };
//       Property<int> m_volume{*this, volume, 50};
//   };
//   connect(&state, &ObservableObject::changed, view, [](PropertyId id) { ... });
//
// Reading a property inside an ObservationReads::Scope records the read
// (the binder's tracking mode). Main thread only.

#include <QObject>

namespace tovrin {

using PropertyId = int;

class ObservableObject;

// Collects the properties read while it is the current scope of its thread.
class ObservationReads {
public:
    virtual ~ObservationReads() = default;
    virtual void recordRead(const ObservableObject& owner, PropertyId id) = 0;

    static ObservationReads* current() { return t_current; }

    // Makes `reads` current until the scope ends; scopes nest.
    class Scope {
    public:
        explicit Scope(ObservationReads* reads) : m_previous(t_current) { t_current = reads; }
        ~Scope() { t_current = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ObservationReads* m_previous;
    };

private:
    static inline thread_local ObservationReads* t_current = nullptr;
};

class ObservableObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sent before and after every change; observers see one pair per
    // assignment, counter step or in-place edit. Used by Property.
    void announceWillChange(PropertyId id) { emit willChange(id); }
    void announceChanged(PropertyId id) { emit changed(id); }
    // Sent as a property's follow-up begins, on every assignment (tools and
    // tests see the follow-ups an unchanged assignment still runs).
    void announceFollowUp(PropertyId id) { emit followUpRan(id); }
    void recordRead(PropertyId id) const {
        if (ObservationReads* reads = ObservationReads::current()) reads->recordRead(*this, id);
    }

signals:
    void willChange(tovrin::PropertyId id);
    void changed(tovrin::PropertyId id);
    void followUpRan(tovrin::PropertyId id);
};

}  // namespace tovrin
