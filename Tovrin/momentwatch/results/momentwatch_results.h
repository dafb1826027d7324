#pragma once
// The Moment Watch results without widgets: what the results view, its
// surfaces and the sidebar row show and how keys and drags select.
#include "Tovrin/momentwatch/results/moment_match_order.h"
#include "Tovrin/momentwatch/results/moment_presentation.h"
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"
#include "Tovrin/momentwatch/results/moment_watch_results.h"
#include "Tovrin/momentwatch/results/moment_watch_results_input.h"
#include "Tovrin/momentwatch/results/moment_watch_results_texts.h"
#include "Tovrin/momentwatch/results/moment_watch_sidebar_presentation.h"
