#pragma once
// Moment Watch's public header: saved watch definitions and the raw results
// the transcript index answers for them.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/moment_watch_raw_results.h"
