#pragma once
// The browser hosts' headless side: the coordinator between rows and item
// IDs, the apply inputs and restoration lifecycle, the restore origins, the
// drop rules, the interaction trace, the item context menu, and the cards'
// content and picture loads.

#include "Tovrin/browserhost/browser_card_content.h"
#include "Tovrin/browserhost/browser_drop_rules.h"
#include "Tovrin/browserhost/browser_host_apply.h"
#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/browserhost/browser_host_state_calls.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_item_menu.h"
#include "Tovrin/browserhost/browser_restore_scroll.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
#include "Tovrin/browserhost/browser_thumbnail_cell.h"
