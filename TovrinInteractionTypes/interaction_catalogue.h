#pragma once
// The identifier catalogue as data: every namespace and member of
// InteractionID in catalogue order, each with its constant or its builder.
// Tools and tests use it to look members up by name ("Tags.token") and to
// check the catalogue as a whole (counts, unique constants).
//
//   if (const auto* entry = tovrin::findInteractionMember("Browser.item"))
//       if (auto* build = std::get_if<tovrin::InteractionKeyBuilder>(&entry->value))
//           std::string id = (*build)("Photo.jpg");  // "browser.item.Photo.jpg"

#include "TovrinInteractionTypes/interaction_id.h"

#include <span>
#include <string_view>
#include <variant>

namespace tovrin {

using InteractionCompactBuilder = std::string (*)(bool compact);
using InteractionKeyCompactBuilder = std::string (*)(std::string_view key, bool compact);
using InteractionKeyBuilder = std::string (*)(std::string_view key);
using InteractionIndexBuilder = std::string (*)(std::int64_t index);
using InteractionUuidBuilder = std::string (*)(const QUuid& identifier);
using InteractionKeySegmentBuilder = std::string (*)(std::string_view key, std::optional<std::int64_t> segmentIndex);

struct InteractionCatalogueEntry {
    std::string_view nameSpace;  // "Tags"
    std::string_view member;     // "token"; keyword members keep their plain name ("delete", "new")
    // A constant's identifier, or the function that builds one.
    std::variant<const char*, InteractionCompactBuilder, InteractionKeyCompactBuilder, InteractionKeyBuilder,
                 InteractionIndexBuilder, InteractionUuidBuilder, InteractionKeySegmentBuilder>
        value;

    bool isConstant() const { return std::holds_alternative<const char*>(value); }
};

// Every member, in catalogue order (namespaces in order, members in order within each).
std::span<const InteractionCatalogueEntry> interactionCatalogue();
// The member named "Namespace.member", or nullptr.
const InteractionCatalogueEntry* findInteractionMember(std::string_view qualifiedName);

}  // namespace tovrin
