#pragma once
// A total order of Moment identities, agreeing with ==, for the ordered sets
// a drag's range and the selection reducer keep: source identity, interval,
// then the evidence sets compared as sorted lists. Pure; any thread.
//
//   std::set<MomentMatchID> range(ids.begin(), ids.end());
#include "Tovrin/momentwatch/moment_match.h"

namespace tovrin {

bool operator<(const MomentMatchID& a, const MomentMatchID& b);

}  // namespace tovrin
