#pragma once
// Moment Watch's public header: Moment intervals, citations and time codes,
// the Moments playlist, saved watch definitions, the matches, evidence and
// pages a watch yields, the raw results the transcript index answers, and
// one source file's Moments as the results list them.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_playlist.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/moment_watch_raw_results.h"
#include "Tovrin/momentwatch/moment_watch_source_group.h"
