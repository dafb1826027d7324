#pragma once
// The browser's file model: the shared vocabulary of the browser, sidebar and
// inspector, the destination it shows, the live merge of folder listings and
// the reasons a file cannot be read, the coordinator that makes files
// readable, and the choice of a drop's operation.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/file_access_backend.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/file_access_error.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/browser/live_folder_merge.h"
#include "Tovrin/browser/save_location_choosing.h"
#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/browser/system_file_access_backend.h"
