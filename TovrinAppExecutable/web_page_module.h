#pragma once
// The isolated web preview's HTML page as tovrin loads it: a module of its
// own (it links Qt WebEngine), loaded the first time an HTML document shows,
// so a run that shows none never loads Chromium.

#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"

namespace tovrin {

// The module's entry point: a page whose view is a child of parent, owned by
// the caller; null when Qt WebEngine cannot start in this process.
using MakeIsolatedWebPageEntry = IsolatedWebPage* (*)(QWidget* parent);
inline constexpr char kWebPageModule[] = "tovrin-web-page";
inline constexpr char kWebPageModuleEntry[] = "tovrinMakeIsolatedWebPage";

}  // namespace tovrin
