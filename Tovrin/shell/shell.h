#pragma once
// The application shell's helpers and policies: the services built inside
// launch intervals by the composition roots, the automation mode's fixtures,
// the one keyboard shortcut table, the outside actions' parameters, the
// titles several menus build from counts, the legacy window-frame cleanup
// trigger, the help window's content with its shared topic, and the one-time
// Getting Started presentation, the one primary library window; the launch configuration, the start-up
// failures, the composition root of the application and the storage
// snapshot. The window's pane layout is below the application state
// (Tovrin/panelayout); the shell's widgets are in Tovrin/shell/shell_ui.

#include "Tovrin/shell/app_command_line.h"
#include "Tovrin/shell/app_delegate.h"
#include "Tovrin/shell/app_delegate_replay.h"
#include "Tovrin/shell/app_info_commands.h"
#include "Tovrin/shell/app_window_registry.h"
#include "Tovrin/shell/build_information.h"
#include "Tovrin/shell/single_instance_channel.h"
#include "Tovrin/shell/tovrin_desktop_file.h"
#include "Tovrin/shell/app_launch_configuration.h"
#include "Tovrin/shell/app_owned_storage_snapshot.h"
#include "Tovrin/shell/app_scenes.h"
#include "Tovrin/shell/application_termination_coordinator.h"
#include "Tovrin/shell/app_startup_failures.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/confined_launch_environment.h"
#include "Tovrin/shell/getting_started_presenter.h"
#include "Tovrin/shell/help_content.h"
#include "Tovrin/shell/help_topic_selection.h"
#include "Tovrin/shell/app_shortcuts.h"
#include "Tovrin/shell/intent_command_line.h"
#include "Tovrin/shell/intent_parameters.h"
#include "Tovrin/shell/intent_request_service.h"
#include "Tovrin/shell/legacy_window_frame_cleanup_trigger.h"
#include "Tovrin/shell/measured_service_construction.h"
#include "Tovrin/shell/moment_watch_fixture.h"
#include "Tovrin/shell/primary_scene.h"
#include "Tovrin/shell/primary_scene_admission.h"
#include "Tovrin/shell/quit_roads.h"
#include "Tovrin/shell/scene_launch_options.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/shell/tovrin_application.h"
#include "Tovrin/shell/ui_test_drag_probe_plan.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "Tovrin/shell/ui_test_transcription_engines.h"
#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "Tovrin/shell/toolbar_diagnostics.h"
