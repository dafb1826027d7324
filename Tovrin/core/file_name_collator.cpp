/*
 * Orders names through one ICU collator, configured when the object is built and then only read.
 * Single comparisons ask ICU directly, while sortKey stores the collation as bytes for repeated
 * comparisons. Both compare and sortKey settle ties by the name's own bytes, so they agree on the
 * order. Without a collator, plain byte order is used.
 */
#include "Tovrin/core/file_name_collator.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <vector>

namespace tovrin {
namespace {

std::shared_ptr<UCollator> openCollator(const QLocale& locale) {
    // "" is ICU's root collation, the neutral order for the C locale.
    const std::string name = locale.language() == QLocale::C ? std::string() : locale.name().toStdString();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.c_str(), &status);
    if (U_FAILURE(status) || !collator) return nullptr;
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    // Secondary strength folds case but keeps accents apart.
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // An ICU call given a failed status does nothing, so this one check covers both attributes.
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return nullptr;
    }
    return std::shared_ptr<UCollator>(collator, &ucol_close);
}

int byteOrder(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::u16string utf16(std::string_view utf8) {
    // A name never needs more UTF-16 units than it has UTF-8 bytes, and the extra unit leaves room
    // for the terminator: "a.mov" gets 6.
    std::u16string text(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), &length, utf8.data(),
                         int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    text.resize(std::size_t(length));
    return text;
}

}  // namespace

FileNameCollator::FileNameCollator() : FileNameCollator(QLocale()) {}

FileNameCollator::FileNameCollator(const QLocale& locale) : m_collator(openCollator(locale)) {}

int FileNameCollator::collate(std::string_view a, std::string_view b) const {
    if (!m_collator) return byteOrder(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(m_collator.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status)) return byteOrder(a, b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int FileNameCollator::compare(std::string_view a, std::string_view b) const {
    if (const int order = collate(a, b); order != 0) return order;
    return byteOrder(a, b);
}

std::string FileNameCollator::sortKey(std::string_view name) const {
    std::string key;
    if (m_collator) {
        const std::u16string text = utf16(name);
        const auto* chars = reinterpret_cast<const UChar*>(text.data());
        // A first guess, 36 bytes for the 5 units of "a.mov"; ICU returns the length it needs, so
        // a longer key is fetched again at that size.
        std::vector<uint8_t> bytes(text.size() * 4 + 16);
        int32_t length = ucol_getSortKey(m_collator.get(), chars, int32_t(text.size()), bytes.data(), int32_t(bytes.size()));
        if (length > int32_t(bytes.size())) {
            bytes.resize(std::size_t(length));
            length = ucol_getSortKey(m_collator.get(), chars, int32_t(text.size()), bytes.data(), length);
        }
        // The key ends in its only zero byte, so the name's bytes after it
        // break ties without disturbing the collation order.
        if (length > 0) key.assign(reinterpret_cast<const char*>(bytes.data()), std::size_t(length));
    }
    // Without a collation key, every name starts with the same lone zero byte and its own bytes
    // decide. With one, "A.mov" and "a.mov" share the key and 0x41 sorts before 0x61.
    if (key.empty() || key.back() != '\0') key.push_back('\0');
    key.append(name);
    return key;
}

}  // namespace tovrin
