/*
 * Decodes to UTF-16, lets Qt do the trimming, and encodes back to UTF-8.
 */
#include "Tovrin/momentinterval/trimmed_whitespace.h"

#include <QString>

namespace tovrin {

std::string trimmedWhitespace(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
}

}  // namespace tovrin
