#pragma once
// The browser's file model: the shared vocabulary of the browser, sidebar and
// inspector, the destination it shows, and the live merge of folder listings.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/browser/live_folder_merge.h"
#include "Tovrin/browser/sidebar_location.h"
