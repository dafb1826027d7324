#pragma once
// A fresh folder from mkdtemp, removed with everything in it at the end of the test.

#include "tests/support/temp_folder.h"
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tovrin::test {

using TempDir = ::tovrin::test::TempFolder;

}  // namespace tovrin::test
