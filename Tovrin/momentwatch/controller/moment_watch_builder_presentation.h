#pragma once
// The Moment Watch builder sheet being shown: a fresh identity each time it
// opens, what it opens for (a new watch, an edit or a duplicate of a saved
// one, or a look at a stored definition this version cannot read) and the
// query it starts with.
//
//   MomentWatchBuilderPresentation sheet{Uuid::random(), MomentWatchBuilderMode::edit(definition), std::nullopt};
//   if (const auto* record = sheet.mode.unsupportedRecord()) show(record->reason);
//
// Plain values; any thread.

#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>
#include <variant>

namespace tovrin {

class MomentWatchBuilderMode {
public:
    enum class Kind { create = 1, edit, duplicate, unsupported };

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
    case MomentWatchBuilderMode::Kind::create: return "create";
    case MomentWatchBuilderMode::Kind::edit: return "edit";
    case MomentWatchBuilderMode::Kind::duplicate: return "duplicate";
    case MomentWatchBuilderMode::Kind::unsupported: return "unsupported";
    }
    return "create";
}

struct MomentWatchBuilderPresentation {
    Uuid id;
    MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
    std::optional<std::string> initialQuery;

    friend bool operator==(const MomentWatchBuilderPresentation&, const MomentWatchBuilderPresentation&) = default;
};

}  // namespace tovrin
