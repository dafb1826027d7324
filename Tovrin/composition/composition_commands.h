#pragma once
// The closed set of changes the merge review makes to a composition. Each
// command checks its own preconditions; one that is not met, or that would
// leave the composition as it was, changes nothing, so the editor records
// no undo step for it.
//
//   using Command = MediaComposition::Command;
//   composition.apply(Command{Command::Move{id, +1}});         // true: exchanged with the next in its role
//   composition.apply(Command{Command::SetCanvas{composition.canvas}});  // false: nothing changed
//
// Reordering works on one role's sub-list and writes it back into that
// role's slots, so the other role's occurrences never move. Pure values;
// apply never fails and may run on any thread.

#include "Tovrin/composition/media_composition.h"

#include <cstdint>
#include <map>
#include <set>
#include <variant>

namespace tovrin {

struct MediaComposition::Command {
    // Exchange with the occurrence `by` places away in its role sub-list.
    struct Move {
        Uuid id;
        std::int64_t by = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };
    // Block-move these positions of one role sub-list to index `to`.
    struct MoveOffsets {
        std::set<int> positions;
        int to = 0;
        Role role = Role::sequence;
        friend bool operator==(const MoveOffsets&, const MoveOffsets&) = default;
    };
    struct Remove {
        Uuid id;
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    struct SetForceAsk {
        bool forceAsk = false;
        friend bool operator==(const SetForceAsk&, const SetForceAsk&) = default;
    };
    // One step later (+1) or earlier (−1) within each role.
    struct MoveSelection {
        std::set<Uuid> ids;
        std::int64_t by = 0;
        friend bool operator==(const MoveSelection&, const MoveSelection&) = default;
    };
    struct Duplicate {
        std::set<Uuid> ids;
        friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };
    struct RemoveSelection {
        std::set<Uuid> ids;
        friend bool operator==(const RemoveSelection&, const RemoveSelection&) = default;
    };
    struct SetBehavior {
        Behavior behavior = Behavior::inOrder;
        friend bool operator==(const SetBehavior&, const SetBehavior&) = default;
    };
    struct SetOutputMedia {
        OutputMedia outputMedia = OutputMedia::automatic;
        friend bool operator==(const SetOutputMedia&, const SetOutputMedia&) = default;
    };
    struct SetCanvas {
        Canvas canvas = Canvas::automatic;
        friend bool operator==(const SetCanvas&, const SetCanvas&) = default;
    };
    struct SetImageDuration {
        std::set<Uuid> ids;
        double seconds = 0;
        friend bool operator==(const SetImageDuration&, const SetImageDuration&) = default;
    };
    // Trim a timed occurrence to range, within 0 ..< sourceDuration seconds.
    struct SetRange {
        Uuid id;
        ClipRange range;
        double sourceDuration = 0;
        friend bool operator==(const SetRange&, const SetRange&) = default;
    };
    struct Sort {
        SortKey key = SortKey::name;
        bool reversed = false;
        std::map<Uuid, SortMetadata> metadata;  // by source id
        friend bool operator==(const Sort&, const Sort&) = default;
    };
    struct ResetOrder {
        friend bool operator==(const ResetOrder&, const ResetOrder&) = default;
    };
    struct EvenlyDistributeImages {
        friend bool operator==(const EvenlyDistributeImages&, const EvenlyDistributeImages&) = default;
    };

    // In the order of the cases' names below.
    std::variant<Move, MoveOffsets, Remove, SetForceAsk, MoveSelection, Duplicate, RemoveSelection, SetBehavior,
                 SetOutputMedia, SetCanvas, SetImageDuration, SetRange, Sort, ResetOrder, EvenlyDistributeImages>
        value;

    // "move", "moveOffsets" ... "evenlyDistributeImages".
    const char* caseName() const;

    friend bool operator==(const Command&, const Command&) = default;
};

// The case names, indexed as Command::value's alternatives.
inline constexpr const char* kCompositionCommandNames[] = {
    "move",          "moveOffsets",     "remove",   "setForceAsk", "moveSelection",
    "duplicate",     "removeSelection", "setBehavior", "setOutputMedia", "setCanvas",
    "setImageDuration", "setRange",     "sort",     "resetOrder",  "evenlyDistributeImages",
};

}  // namespace tovrin
