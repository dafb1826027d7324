/*
 * Exports the isolated page factory from its module.
 */
#include "web_page_module.h"

#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"

// C linkage keeps the symbol equal to kWebPageModuleEntry.
extern "C" Q_DECL_EXPORT tovrin::IsolatedWebPage* tovrinMakeIsolatedWebPage(QWidget* parent) {
    return tovrin::makeIsolatedWebPage(parent).release();
}
