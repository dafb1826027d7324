#pragma once
// The browser hosts' headless side: the coordinator between rows and item
// IDs, the apply inputs and restoration lifecycle, the restore origins, the
// drop rules, the interaction trace and the item context menu.

#include "Tovrin/browserhost/browser_drop_rules.h"
#include "Tovrin/browserhost/browser_host_apply.h"
#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/browserhost/browser_host_state_calls.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_item_menu.h"
#include "Tovrin/browserhost/browser_restore_scroll.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
