#include "Tovrin/shell/shared_titles.h"

namespace tovrin {

namespace {

// "<verb> <singular>" for one, else "<verb> <count> <plural>".
std::string counted(std::string_view verb, std::int64_t count, std::string_view one, std::string_view many) {
    std::string title(verb);
    title += ' ';
    if (count == 1) return title.append(one);
    return title.append(std::to_string(count)).append(" ").append(many);
}

}  // namespace

std::string exportMomentsTitle(std::int64_t count) { return counted("Export", count, "Moment", "Moments"); }

std::string mergeMomentsTitle(std::int64_t count) {
    if (count == 1) return "Merge\u2026";
    return counted("Merge", count, "Moment", "Moments\u2026");
}

std::string removeMomentsTitle(std::int64_t count) { return counted("Remove", count, "Moment", "Moments"); }

std::string showSavedFilesInFinderTitle(std::int64_t count) {
    return "Show " + std::to_string(count) + (count == 1 ? " saved file" : " saved files") + " in File Manager";
}

std::string delimiterDisplayName(std::string_view delimiter) {
    if (delimiter == "\t") return "Tab";
    if (delimiter == ";") return "Semicolon";
    if (delimiter == "|") return "Pipe";
    return "Comma";
}

}  // namespace tovrin
