#pragma once
// The Markdown render style of a design snapshot at a text size: the
// snapshot's body, bodyEmphasized and monospacedContent fonts resized to it,
// its primaryText, secondaryText, separator, documentBlockFill and linkText
// colours.
//
//   const auto snapshot = AppKitDesignSnapshot::capture(context, AppKitDesignSnapshot::systemTraitFont);
//   MarkdownRenderStyle style = MarkdownRenderStyles::fromSnapshot(snapshot, textSize);
//
// The snapshot holds every role; a missing one is a programming error and
// stops the process. Main thread (where snapshots are made); the style it
// gives is a value for any thread.

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/documentrendering/markdown_render_style.h"

namespace tovrin {

// The widgets layer's side of MarkdownRenderStyle, which lives below it.
struct MarkdownRenderStyles {
    MarkdownRenderStyles() = delete;
    static MarkdownRenderStyle fromSnapshot(const AppKitDesignSnapshot& snapshot, double baseFontSize);
};

}  // namespace tovrin
