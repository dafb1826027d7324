#pragma once
// A tag editor's headless side: the selection it was loaded with, the tags
// of those files as the store has them now, and the selected file's Moments
// grouped by tag. The controller keeps one for the inspector
// (UserTagController::inspector) and one for the tag sheet (sheet);
// editing in place comes with the full editor.
//
//   UserTagEditor& editor = controller.inspector();
//   editor.load({{"/media/a.mov", UserTagExtent::wholeFile()}});   // returns once the read has started
//   connect(&editor, &ObservableObject::changed, view, ...);
//   editor.rangeGroups();   // the Moments of a.mov by tag, once loaded
//
// Main thread only; the store is read on the controller's launcher and the
// result applied only while the load is still the newest.

#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_selection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class UserTagController;

class UserTagEditor final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        selectionKey_ = 1,
        stateKey,
        isLoadingKey,
        errorMessageKey,
        summaryKey,
    };

    // One tag and its Moments on the one loaded file, in start order.
    struct RangeGroup {
        UserTag tag;
        std::vector<MomentInterval> ranges;
        friend bool operator==(const RangeGroup&, const RangeGroup&) = default;
    };

    // The controller must outlive the editor.
    explicit UserTagEditor(UserTagController& controller, QObject* parent = nullptr);

    const std::vector<UserTagSelection>& selection() const { return m_selection.get(); }
    // The tags, sources and assignments of the loaded files.
    const UserTagArchive& state() const { return m_state.get(); }
    bool isLoading() const { return m_isLoading.get(); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    // The controller's word on this editor's own work (the sheet's Cancel
    // stopping); the next load clears it.
    void setErrorMessage(std::optional<std::string> message) { m_errorMessage.set(std::move(message)); }
    // "Opening.mov", "3 files", "Opening.mov 00:10 – 00:20".
    const std::string& selectionSummary() const { return m_summary.get(); }

    // A new load: the list kept as the selection, the message and summary
    // set, and for a non-empty list the tags read in a task of its own;
    // an empty list gives an empty state at once. Another selection than
    // the loaded one empties the state first.
    void load(std::vector<UserTagSelection> selection);
    // The controller's tags changed: nothing without a selection; else the
    // selection is read again.
    void applyControllerState(const UserTagArchive& state);
    // Adopts tags already read (the controller's, when they cover the
    // selection); a load still running is dropped.
    void adoptState(UserTagArchive state);

    // With exactly one loaded file, its Moments grouped by tag (tags by
    // name); otherwise empty.
    std::vector<RangeGroup> rangeGroups() const;
    // The tags on the whole of every loaded file, by name.
    std::vector<UserTag> wholeFileTags() const;

    // Per entry the path and "file", or start ":" end in the shortest
    // round-trip form (-0 as 0); entries joined by "\n".
    static std::string selectionKey(const std::vector<UserTagSelection>& selection);
    static std::string selectionSummaryText(const std::vector<UserTagSelection>& selection);

private:
    UserTagController& m_controller;
    std::uint64_t m_generation = 0;
    Property<std::vector<UserTagSelection>> m_selection{*this, selectionKey_};
    Property<UserTagArchive> m_state{*this, stateKey};
    Property<bool> m_isLoading{*this, isLoadingKey, false};
    Property<std::optional<std::string>> m_errorMessage{*this, errorMessageKey};
    Property<std::string> m_summary{*this, summaryKey};
};

}  // namespace tovrin
