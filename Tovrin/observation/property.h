#pragma once
// One observed property: a value, an id and the setter rule.
//
//   Property<std::optional<std::string>> m_message{*this, Key::message};
//   Property<int> m_textSize{*this, Key::textSize, 12, [this](const int& previous) { savePreference(); }};
//
//   m_message.set("x");        // different: willChange, store, follow-up, changed
//   m_message.set("x");        // equal: stored quietly, follow-up still runs
//   m_requests.increment();    // a counter: always one change, no comparison
//   m_snapshot.edit([](Snapshot& s) { s.items.pop_back(); });   // in place, one change
//   m_snapshot.editInPlace([](Snapshot& s) { s.items[0].flag = true; });   // no copy taken
//
// Equality is the value type's own (`Equal`, std::equal_to by default; a
// shared_ptr compares by identity). The follow-up runs after every store,
// changed or not, and is given the value held before it; when the value
// changed it runs inside the change notification. Each run is announced by
// the owner's followUpRan(id) as it begins. Main thread only.

#include "Tovrin/observation/observable.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace tovrin {

template <typename T, typename Equal = std::equal_to<T>>
class Property {
public:
    using ValueType = T;
    using FollowUp = std::function<void(const T& previous)>;

    Property(ObservableObject& owner, PropertyId id, T initial = T(), FollowUp followUp = {})
        : m_owner(owner), m_id(id), m_value(std::move(initial)), m_followUp(std::move(followUp)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    PropertyId id() const { return m_id; }
    ObservableObject& owner() const { return m_owner; }

    // The value; recorded as a read when a tracking scope is current.
    const T& get() const {
        m_owner.recordRead(m_id);
        return m_value;
    }

    // The setter rule; true when the value changed.
    bool set(T value) {
        if (Equal{}(value, m_value)) {
            T previous = std::exchange(m_value, std::move(value));
            runFollowUp(previous);
            return false;
        }
        m_owner.announceWillChange(m_id);
        T previous = std::exchange(m_value, std::move(value));
        runFollowUp(previous);
        m_owner.announceChanged(m_id);
        return true;
    }

    // A request counter: one more, inside one change, with no equality
    // test; signed counters wrap instead of overflowing.
    void increment()
        requires std::integral<T>
    {
        m_owner.announceWillChange(m_id);
        const T previous = m_value;
        using Unsigned = std::make_unsigned_t<T>;
        m_value = static_cast<T>(static_cast<Unsigned>(m_value) + Unsigned(1));
        runFollowUp(previous);
        m_owner.announceChanged(m_id);
    }

    // Edits the stored value in place inside one change notification; the
    // follow-up (if any) is given a copy taken before the edit.
    template <typename Edit>
    void edit(Edit&& change) {
        m_owner.announceWillChange(m_id);
        if (m_followUp) {
            const T previous = m_value;
            std::forward<Edit>(change)(m_value);
            runFollowUp(previous);
        } else {
            std::forward<Edit>(change)(m_value);
        }
        m_owner.announceChanged(m_id);
    }

    // As edit, for a value too large to copy whose follow-up reads nothing
    // the edit changes: the follow-up is given the edited value itself.
    template <typename Edit>
    void editInPlace(Edit&& change) {
        m_owner.announceWillChange(m_id);
        std::forward<Edit>(change)(m_value);
        runFollowUp(m_value);
        m_owner.announceChanged(m_id);
    }

private:
    void runFollowUp(const T& previous) {
        if (!m_followUp) return;
        m_owner.announceFollowUp(m_id);
        m_followUp(previous);
    }

    ObservableObject& m_owner;
    const PropertyId m_id;
    T m_value;
    FollowUp m_followUp;
};

}  // namespace tovrin
