#include "Tovrin/listselection/drag_range_selection.h"

#include <string>

namespace tovrin {

// The transcript search results' rows are named by text: built once here.
template struct DragRangeSelection<std::string>;

}  // namespace tovrin
