#pragma once
// The media filter control's title now lives with the browser area; this
// name stays for the callers written before it.

#include "Tovrin/appstate/browser/media_filter_title.h"
