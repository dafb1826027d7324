#pragma once
// The widget palette that matches a design context, so stock Qt widgets
// (Fusion style) draw with the same colours as the design roles.
//
//   window->setPalette(tovrinPalette(context));

#include "Tovrin/design/design_context.h"

#include <QPalette>

namespace tovrin {

// Window from `window`, text from the text roles, base from `recessed`,
// highlight from `selection`, disabled text from `disabledText`. Pure.
QPalette tovrinPalette(const TovrinDesignContext& context);

}  // namespace tovrin
