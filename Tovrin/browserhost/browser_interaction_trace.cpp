/*
 * Formats trace lines for drag and drop and appends them to the shared recorder if there is one.
 * Names go through traceName before they enter a line, which keeps one event on one line.
 */
#include "Tovrin/browserhost/browser_interaction_trace.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"

namespace tovrin {

bool isInteractionTraceOn() { return UITestDragEventRecorder::shared() != nullptr; }

void appendInteractionTrace(std::string_view line) {
    const auto recorder = UITestDragEventRecorder::shared();
    if (!recorder) return;
    std::string text(line);
    text.push_back('\n');
    recorder->append(text);
}

// An empty function is skipped as well, since calling it would throw.
void appendInteractionTrace(const std::function<std::string()>& line) {
    const auto recorder = UITestDragEventRecorder::shared();
    if (!recorder || !line) return;
    std::string text = line();
    text.push_back('\n');
    recorder->append(text);
}

// The backslash is escaped too, so a real line feed and a typed backslash with n stay distinct. A
// name of a, LF, b becomes the four characters a\nb.
std::string traceName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped.push_back(c);
        }
    }
    return escaped;
}

std::string collectionWriterTraceLine(std::string_view displayName) {
    return "collection-writer item=" + traceName(displayName);
}

std::string collectionDropTraceLine(bool performs, const std::filesystem::path& destination,
                                    LibraryDropOperation operation) {
    return std::string(performs ? "collection-perform" : "collection-validate") +
           " destination=" + traceName(destination.filename().string()) + " operation=" + rawValue(operation);
}

std::string collectionHostDropTraceLine(bool performs, const std::filesystem::path& destination,
                                        LibraryDropOperation operation) {
    // Drops the 11 characters of "collection-" and puts the longer prefix in front:
    // "collection-validate ..." becomes "collection-host-validate ...". Both prefixes in
    // collectionDropTraceLine must keep that start.
    return "collection-host-" + collectionDropTraceLine(performs, destination, operation).substr(11);
}

}  // namespace tovrin
