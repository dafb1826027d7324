#pragma once
// The Jobs views on Qt Widgets: the toolbar button with its debounced
// processing indicator and popover, the panel with its Active and Recent
// sections, one row per job, and the desktop notification poster.
//
//   auto* jobs = new BackgroundActivityButton(models, toolbar);
//   toolbar->addWidget(jobs);
//   auto poster = std::make_shared<SystemUserNotificationPoster>(QDBusConnection::sessionBus(),
//                                                               [&] { appState.requestJobsPresentation(); });

#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/jobsui/background_activity_button.h"
#include "Tovrin/jobsui/background_activity_panel.h"
#include "Tovrin/jobsui/background_activity_presentation.h"
#include "Tovrin/jobsui/background_activity_row.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/jobsui/system_user_notification_poster.h"
