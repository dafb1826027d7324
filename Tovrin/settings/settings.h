#pragma once
// The settings' headless services and values: the settings window's panels,
// search index maintenance and software updates.

#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_panel.h"
#include "Tovrin/settings/support_settings_model.h"
#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/settings/update_configuration.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/settings/update_status.h"
#include "Tovrin/settings/update_vetting.h"
