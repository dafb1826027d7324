/*
 * Gives each browser mode its display title; a value outside the enumeration gives an empty
 * string.
 */
#include "TovrinInteractionTypes/browser_mode.h"

namespace tovrin {

std::string title(BrowserMode value) {
    switch (value) {
    case BrowserMode::table:
        return "Table";
    case BrowserMode::grid:
        return "Grid";
    case BrowserMode::gallery:
        return "Gallery";
    }
    return {};
}

}  // namespace tovrin
