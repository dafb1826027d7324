#pragma once
// The file manager's order of names: digits compare by value ("file 2" before
// "file 10") and case is folded ("alpha" before "Zeta"), in the collation of
// the default QLocale. The C/POSIX locale (Debian's C.UTF-8 when no locale
// is set) collates as the root order, since a C-locale QCollator ignores the
// numeric and case options and compares code points.
//
//   const FileNameCollator order;
//   std::sort(names.begin(), names.end(), order);      // "alpha.mov", "file2.mov", "file10.mov", "Zeta.mov"
//   const std::string key = order.sortKey("file2.mov"); // compare keys bytewise for many comparisons
//
// Names are UTF-8 bytes; invalid sequences collate as U+FFFD. Names the
// collation finds equal ("a.mov", "A.mov") are ordered by their bytes, so the
// order is total and never depends on the listing's order. Copies share one
// read-only collator; compare and sortKey may be called from any thread.

#include <QLocale>

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace tovrin {

class FileNameCollator {
public:
    // The collation of the default QLocale at construction.
    FileNameCollator();
    explicit FileNameCollator(const QLocale& locale);

    // Negative, zero or positive as a sorts before, with or after b; zero only for equal bytes.
    int compare(std::string_view a, std::string_view b) const;
    // The collation alone, without the byte tie-break: zero for names it
    // finds equal ("a.mov", "A.mov"), for callers that break ties themselves.
    int collate(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

    // Bytes whose order (std::string's <) is compare's order.
    std::string sortKey(std::string_view name) const;

private:
    std::shared_ptr<UCollator> m_collator;  // null when ICU could not open one: bytes only
};

}  // namespace tovrin
