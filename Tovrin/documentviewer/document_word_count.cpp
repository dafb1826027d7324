#include "Tovrin/documentviewer/document_word_count.h"

#include "Tovrin/documentrendering/document_reading_stats.h"

namespace tovrin {

std::int64_t countDocumentWords(const QString& text) { return DocumentReadingStats::of(text).words; }

}  // namespace tovrin
