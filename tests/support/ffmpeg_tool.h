#pragma once
// Media fixtures made at test time with the ffmpeg tool.
//
//   test::runFfmpeg("-f lavfi -i testsrc2=size=320x240:duration=3 -c:v libx264 " + test::shellQuote(out));
//
// Quiet, never asks, overwrites; a failure fails the test.

#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tovrin::test {

inline void runFfmpeg(const std::string& args) {
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace tovrin::test
