#pragma once
// The demo page of the clip provenance card and the selection span lane,
// over sample data, until the inspector and the viewers host them.

#include <QWidget>

namespace tovrin {

// Builds the page under `window` (its design root already installed). A
// source the card opens is printed on standard error as
// "open PATH at SECONDS"; a click on a lane mark as "jump SECONDS".
void buildClipProvenanceDemo(QWidget* window);

}  // namespace tovrin
