#pragma once
// The Moment Watch builder sheet being shown: a fresh identity each time it
// opens, what it opens for (a new watch, an edit or a duplicate of a saved
// one, or a look at a stored definition this version cannot read) and the
// query it starts with.
//
//   MomentWatchBuilderPresentation sheet{Uuid::random(), MomentWatchBuilderMode::edit(definition), std::nullopt};
//   if (const auto* record = sheet.mode.unsupportedRecord()) show(record->reason);
//   if (isCurrentBuilderRequest(state.momentWatchBuilderPresentation(), sheet.id)) close();
//
// Plain values; any thread.

#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tovrin {

class MomentWatchBuilderMode {
public:
    enum class Kind { edit = 1, duplicate, unsupported, create };

    static MomentWatchBuilderMode create() { return MomentWatchBuilderMode(Kind::create, std::monostate{}); }
    static MomentWatchBuilderMode edit(MomentWatchDefinition definition) {
        return MomentWatchBuilderMode(Kind::edit, std::move(definition));
    }
    static MomentWatchBuilderMode duplicate(MomentWatchDefinition definition) {
        return MomentWatchBuilderMode(Kind::duplicate, std::move(definition));
    }
    static MomentWatchBuilderMode unsupported(UnsupportedMomentWatchDefinition record) {
        return MomentWatchBuilderMode(Kind::unsupported, std::move(record));
    }

    Kind kind() const { return m_kind; }
    // The saved watch of edit and duplicate; null for the others.
    const MomentWatchDefinition* definition() const { return std::get_if<MomentWatchDefinition>(&m_value); }
    // The stored record of unsupported; null for the others.
    const UnsupportedMomentWatchDefinition* unsupportedRecord() const {
        return std::get_if<UnsupportedMomentWatchDefinition>(&m_value);
    }

    friend bool operator==(const MomentWatchBuilderMode&, const MomentWatchBuilderMode&) = default;

private:
    using Value = std::variant<std::monostate, MomentWatchDefinition, UnsupportedMomentWatchDefinition>;
    MomentWatchBuilderMode(Kind kind, Value value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    Value m_value;
};

// "create", "edit", "duplicate", "unsupported".
inline const char* momentWatchBuilderModeName(MomentWatchBuilderMode::Kind kind) {
    switch (kind) {
    case MomentWatchBuilderMode::Kind::edit: return "edit";
    case MomentWatchBuilderMode::Kind::duplicate: return "duplicate";
    case MomentWatchBuilderMode::Kind::unsupported: return "unsupported";
    case MomentWatchBuilderMode::Kind::create: return "create";
    }
    return "create";
}

// The kind of one of those names; nothing for any other text.
inline std::optional<MomentWatchBuilderMode::Kind> momentWatchBuilderModeKind(std::string_view name) {
    using Kind = MomentWatchBuilderMode::Kind;
    for (const Kind kind : {Kind::edit, Kind::duplicate, Kind::unsupported, Kind::create})
        if (name == momentWatchBuilderModeName(kind)) return kind;
    return std::nullopt;
}

struct MomentWatchBuilderPresentation {
    Uuid id;  // new for every request: the request is known by it
    MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
    std::optional<std::string> initialQuery;  // read in create mode only

    friend bool operator==(const MomentWatchBuilderPresentation&, const MomentWatchBuilderPresentation&) = default;
};

// Whether shown is still the request with this id. A builder closes only its
// own request: its save or delete can end after another request (New… or
// Edit in the settings window) has replaced it, and must leave that one open.
inline bool isCurrentBuilderRequest(const std::optional<MomentWatchBuilderPresentation>& shown, const Uuid& requestID) {
    return shown && shown->id == requestID;
}

}  // namespace tovrin
