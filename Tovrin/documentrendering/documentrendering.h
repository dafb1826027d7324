#pragma once
// Safe text document loading: the loader with its decoding and errors, the
// rich-text document and our RTF reader, the structured formatters (JSON,
// JSON Lines, XML, delimited text) with the delimiter detection, the outcome
// type of a native find, the content revision of a document file, and the
// open timing, and the isolated web preview's navigation and request rules.

#include "Tovrin/documentrendering/delimiter_detection.h"
#include "Tovrin/documentrendering/document_content_revision.h"
#include "Tovrin/documentrendering/document_open_performance.h"
#include "Tovrin/documentrendering/document_open_timeline.h"
#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentrendering/document_search_evaluation.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/rich_text_document.h"
#include "Tovrin/documentrendering/rtf_document_reader.h"
#include "Tovrin/documentrendering/structured_document_formatter.h"
#include "Tovrin/documentrendering/web_document_policy.h"
