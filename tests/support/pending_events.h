#pragma once
// Lets queued work run without waiting for anything in particular: a few
// turns of the event loop over what is already posted.
#include <QCoreApplication>

namespace tovrin::test {

inline void processPendingEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace tovrin::test
