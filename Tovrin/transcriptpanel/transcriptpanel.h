#pragma once
// The transcript panel without widgets: the presentation of one file's rows,
// the rows' selection and keyboard model, and the sidebar's own state.

#include "Tovrin/transcriptpanel/transcript_find_replay.h"
#include "Tovrin/transcriptpanel/transcript_find_status.h"
#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"
#include "Tovrin/transcriptpanel/transcript_presentation.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"
