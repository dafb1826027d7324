#pragma once
// The tests' texts: UTF-8 literals as QString.
#include <QString>

namespace tovrin::test {

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace tovrin::test
