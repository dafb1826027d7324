#pragma once
// The tag widgets' public header: the Manage Tags sheet, its view model and
// the file dialogs of the tag controller, the tag chip and a Moment's chips.

#include "Tovrin/tags/tags_ui/manage_tags_view.h"
#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/tags/tags_ui/tag_file_dialogs.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
