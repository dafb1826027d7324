#pragma once
// Where the checkout and its build tree are, for tests that run the built tools
// or read fixtures. The two paths live in one generated source of the build
// tree (tovrin_test_paths) rather than on every test's compile line, so the
// test sources of a second clone still hit ccache.
namespace tovrin::test {
extern const char* const kSourceDir;
extern const char* const kBinaryDir;
}  // namespace tovrin::test

#define TOVRIN_SOURCE_DIR (::tovrin::test::kSourceDir)
#define TOVRIN_BINARY_DIR (::tovrin::test::kBinaryDir)
