#pragma once
// What the tag value test files share.
#include "Tovrin/tags/tags.h"

namespace tovrin::test {

// The extent from start to end, in seconds into the file.
inline UserTagExtent range(double start, double end) { return UserTagExtent::range(MomentInterval(start, end)); }

}  // namespace tovrin::test
