#pragma once
// A tagged Moment's menu as a QMenu: one action per entry its content
// offers (taggedMomentMenuEntries), enabled by taggedMomentMenuEntryEnabled,
// each running the content's action. Actions are named
// "tags.moment-menu.<kind>" (one per tag for "showMoments").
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

QMenu* makeTaggedMomentMenu(TaggedMomentMenuContent content, QWidget* parent);

}  // namespace tovrin
