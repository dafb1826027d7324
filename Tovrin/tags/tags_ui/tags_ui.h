#pragma once
// The tag widgets' public header: the Manage Tags sheet, its view model and
// the file dialogs of the tag controller, and the tag chip.

#include "Tovrin/tags/tags_ui/manage_tags_view.h"
#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/tags/tags_ui/tag_file_dialogs.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
