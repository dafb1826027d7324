// Any bytes as an RTF file: a document or a refusal, never a read past the
// bytes; a document's text is no longer than its bytes, and bytes that do
// not begin "{\rtf" are always refused.
// Input: the file's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/documentrendering/rtf_document_reader.h"

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view bytes = input.rest();
    const auto document = RTFDocumentReader::read(bytes);
    if (!bytes.starts_with("{\\rtf")) TOVRIN_FUZZ_CHECK(!document);
    if (!document) return 0;
    TOVRIN_FUZZ_CHECK(document->thread() == nullptr);
    TOVRIN_FUZZ_CHECK(document->toPlainText().size() <= static_cast<qsizetype>(bytes.size()));
    return 0;
}
