#pragma once
// The accessibility identifiers of the tag editor view, in its two forms:
// every one starts "inspector.tags" in the inspector (compact) and "tags" in
// the tag sheet, so automation finds the same element under either host.
//
//   UserTagEditorIdentifiers::addToAll("beach", true);   // "inspector.tags.addToAll.beach"
//   UserTagEditorIdentifiers::choices("In this folder", false);   // "tags.choices.In this folder"
//
// The shared ones (name field, Add, token, suggestion, range fields) are
// InteractionID::Tags'; these are the view's own.

#include <string>
#include <string_view>

namespace tovrin::UserTagEditorIdentifiers {

std::string prefix(bool compact);
std::string rangeSummary(bool compact);
std::string rangeSpans(bool compact);
std::string current(bool compact);
std::string currentEmpty(bool compact);
std::string addToAll(std::string_view key, bool compact);
std::string choices(std::string_view title, bool compact);
std::string wholeFileContext(bool compact);
std::string error(bool compact);
std::string ranges(std::string_view key, bool compact);

}  // namespace tovrin::UserTagEditorIdentifiers
