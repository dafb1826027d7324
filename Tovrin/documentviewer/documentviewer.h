#pragma once
// The document viewer's engine side: the outline model that lists a
// document's headings or a media file's chapters.

#include "Tovrin/documentviewer/document_outline.h"
