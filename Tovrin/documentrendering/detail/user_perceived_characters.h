#pragma once
// Counting and cutting text in user-perceived characters (extended grapheme
// clusters), as the table widths and the detection sample count them. Text
// of code units below U+0300 without a CR LF pair, where every unit is a
// character, is counted without ICU; anything else goes through one ICU
// character iterator kept for the life of the object.
//
//   detail::UserPerceivedCharacters characters;
//   characters.count(u"e\u0301")          // 1
//   characters.prefixEnd(text, 65536)     // code units of the first 65,536 characters

#include <QString>
#include <QStringView>

#include <limits>
#include <memory>

namespace tovrin::detail {

class UserPerceivedCharacters {
public:
    UserPerceivedCharacters();
    ~UserPerceivedCharacters();
    UserPerceivedCharacters(const UserPerceivedCharacters&) = delete;
    UserPerceivedCharacters& operator=(const UserPerceivedCharacters&) = delete;

    qsizetype count(QStringView text);
    // The code-unit length of the first `characters` characters (all of the
    // text when it has fewer).
    qsizetype prefixEnd(QStringView text, qsizetype characters);

private:
    static constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max();
    bool ensureIterator();
    // From the end of the simple prefix: the code-unit end of the first
    // `characters` characters, or with kAll their count; -1 when ICU fails.
    qsizetype walk(QStringView text, qsizetype simple, qsizetype characters);

    struct Iterator;
    std::unique_ptr<Iterator> m_iterator;  // made on first need
};

}  // namespace tovrin::detail
