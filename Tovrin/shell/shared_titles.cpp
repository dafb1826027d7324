/*
 * Builds short English display texts by plain comparison, without localisation.
 */
#include "Tovrin/shell/shared_titles.h"

namespace tovrin {

std::string showSavedFilesInFileManagerTitle(std::int64_t count) {
    // Only exactly 1 is singular: 0 gives "Show 0 saved files in File Manager".
    return "Show " + std::to_string(count) + (count == 1 ? " saved file" : " saved files") + " in File Manager";
}

std::string delimiterDisplayName(std::string_view delimiter) {
    if (delimiter == "\t") return "Tab";
    if (delimiter == ";") return "Semicolon";
    if (delimiter == "|") return "Pipe";
    return "Comma";
}

}  // namespace tovrin
