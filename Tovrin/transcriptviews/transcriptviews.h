#pragma once
// Transcript presentation and views: the presentation model the transcript
// panel builds from a transcript, its rows, and the browser's transcript and
// folder-feature badges, and the transcript sidebar with its keyboard.

#include "Tovrin/transcriptviews/symbol_image.h"
#include "Tovrin/transcriptviews/term_highlighting.h"
#include "Tovrin/transcriptviews/transcript_badge_view.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptpanel/transcript_presentation.h"
#include "Tovrin/transcriptviews/transcript_row_view.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
