#pragma once
// The main function of a benchmark that re-runs itself as a measured child
// (see child_cost.h): when argv names one of its child modes, that child runs
// alone; otherwise the registered benchmarks run, then the scratch folder goes.
// A Qt application, where the code needs one, is made by main before this.
//
//   int main(int argc, char** argv) {
//       return tovrin::bench::childBenchmarkMain(argc, argv,
//           {{"--render-child", 3, [](char** argv) { return renderChild(argv[2]); }}}, g_folder);
//   }

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string_view>
#include <system_error>

namespace tovrin::bench {

// A way of starting this executable as a child: argv[1] is flag and argc is
// argumentCount (the program name included); run gets argv and returns the exit code.
struct ChildMode {
    const char* flag;
    int argumentCount;
    std::function<int(char** argv)> run;
};

// scratch is read after the benchmarks ran (they may make it on first use);
// an empty path means none was made. A child's failure is printed and exits 1.
inline int childBenchmarkMain(int argc, char** argv, std::initializer_list<ChildMode> children,
                              const std::filesystem::path& scratch) {
    try {
        for (const auto& child : children)
            if (argc == child.argumentCount && std::string_view(argv[1]) == child.flag) return child.run(argv);
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << std::endl;
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
    return 0;
}

}  // namespace tovrin::bench
