#pragma once
// A tagged Moment's menu as a QMenu: one action per entry its content
// offers (taggedMomentMenuEntries), each running the content's action.
//
//   QMenu* menu = makeTaggedMomentMenu(content, lane);
//   menu->setAttribute(Qt::WA_DeleteOnClose);
//   menu->popup(globalPosition);
//
// GUI thread.

#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

class QMenu;
class QWidget;

namespace tovrin {

inline constexpr char kTaggedMomentMenuID[] = "tags.moment-menu";

// The tag entries go into a "Show Moments" submenu when there are several.
QMenu* makeTaggedMomentMenu(TaggedMomentMenuContent content, QWidget* parent);

}  // namespace tovrin
