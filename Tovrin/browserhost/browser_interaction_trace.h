#pragma once
// The browser hosts' trace of pointer, drag and drop events: one line each
// through the drag event recorder, which only the automation launch modes
// install; without it nothing is built or written.
//
//   appendInteractionTrace([&] { return "collection-validate destination=" + traceName(name) + " operation=move"; });
//
// Main thread. Never fails towards the caller.

#include "Tovrin/browser/library_drop_operation.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tovrin {

// Whether a recorder is installed.
bool isInteractionTraceOn();
// Appends the line and a line feed; nothing without a recorder.
void appendInteractionTrace(std::string_view line);
// Builds the line only when a recorder is installed.
void appendInteractionTrace(const std::function<std::string()>& line);

// A name as a trace line writes it: `\` as `\\`, LF as `\n`, CR as `\r`, so
// a file name cannot break or forge a line.
std::string traceName(std::string_view name);

// The collection host's lines: "collection-writer item=<name>", and
// "collection-validate destination=<last component> operation=<copy|move>"
// (and "collection-perform ...") for a hover and a drop.
std::string collectionWriterTraceLine(std::string_view displayName);
std::string collectionDropTraceLine(bool performs, const std::filesystem::path& destination, LibraryDropOperation operation);
// The strip host's own drop lines: "collection-host-validate ..." and "collection-host-perform ...".
std::string collectionHostDropTraceLine(bool performs, const std::filesystem::path& destination,
                                        LibraryDropOperation operation);

}  // namespace tovrin
