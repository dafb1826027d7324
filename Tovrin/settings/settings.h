#pragma once
// The settings' headless services and values: the settings window's panels,
// search index maintenance with the speech assets of the current locale, and
// software updates: the update service with its statuses, failures and their
// records, the configuration read from the "updates" object of
// build-info.json (which CMake writes only with TOVRIN_UPDATE_FEED_URL, so
// distribution and source builds have none and their status sends the user
// to the package manager), the vetting of an offered update, and the fixture
// driver of automation runs (TOVRIN_UI_TEST_UPDATE_SCENARIO).

#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_panel.h"
#include "Tovrin/settings/support_settings_model.h"
#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/settings/update_configuration.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/settings/update_status.h"
#include "Tovrin/settings/update_vetting.h"
