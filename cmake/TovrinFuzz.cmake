# Fuzz targets (fuzz/): each is a LLVMFuzzerTestOneInput over one entry point
# of the product that reads outside input.
#
# With TOVRIN_FUZZ (clang only, scripts/fuzz.sh configures it in build-fuzz/)
# every source is compiled for coverage with AddressSanitizer and
# UndefinedBehaviorSanitizer, and only the fuzz executables and the components
# they reach are built: libFuzzer drivers, linked to those components' objects.
# Otherwise each target is a small replay executable on the ordinary shared
# libraries that feeds every file of its corpus and regressions to the target
# once; the one CTest entry tovrin_fuzz_replay runs them all.
option(TOVRIN_FUZZ "Build only the libFuzzer targets of fuzz/ and the components they link (clang)" OFF)

if(TOVRIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TOVRIN_FUZZ needs clang (CC=clang CXX=clang++); scripts/fuzz.sh sets it up")
    endif()
    if(TOVRIN_SANITIZE)
        message(FATAL_ERROR "TOVRIN_FUZZ brings its own sanitizers; leave TOVRIN_SANITIZE off")
    endif()
    # Line tables keep every report's frames at file:line at a fraction of -g's size.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=address,undefined)
endif()

# tovrin_add_fuzz_target(name source [SOURCES file ... FROM component] LIBS component ...)
# One target: fuzz/corpus/<name>/ seeds it, fuzz/regressions/<name>/ holds the
# inputs of findings mended since. LIBS are the components it calls. A parser
# whose own component reaches far more than it does names its SOURCES (from
# the top of the tree) and their component: the fuzzing build compiles just
# those with the target, the replay links the component.
function(tovrin_add_fuzz_target name source)
    cmake_parse_arguments(F "" "FROM" "SOURCES;LIBS" ${ARGN})
    set(exe tovrin_fuzz_${name})
    if(F_SOURCES AND NOT F_FROM)
        message(FATAL_ERROR "tovrin_add_fuzz_target(${name}): SOURCES needs FROM, the component that holds them")
    endif()
    if(TOVRIN_FUZZ)
        list(TRANSFORM F_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
        add_executable(${exe} ${source} ${F_SOURCES})
        target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
        # The objects of every component it reaches, not the shared libraries
        # that hold them, so only those are compiled.
        tovrin_component_closure(components ${F_LIBS})
        set(others "")
        foreach(lib IN LISTS F_LIBS)
            if(NOT lib IN_LIST components)
                list(APPEND others ${lib})
            endif()
        endforeach()
        target_link_libraries(${exe} PRIVATE ${components} ${others})
    else()
        # The replay driver is the same for every target: compiled once.
        if(NOT TARGET tovrin_fuzz_replay_main)
            add_library(tovrin_fuzz_replay_main OBJECT "${PROJECT_SOURCE_DIR}/fuzz/support/replay_main.cpp")
            tovrin_target_defaults(tovrin_fuzz_replay_main)
            target_include_directories(tovrin_fuzz_replay_main PRIVATE "${PROJECT_SOURCE_DIR}")
        endif()
        add_executable(${exe} ${source})
        target_link_libraries(${exe} PRIVATE tovrin_fuzz_replay_main)
        tovrin_link_components(${exe} ${F_FROM} ${F_LIBS})
    endif()
    tovrin_target_defaults(${exe})
    target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${exe} PRIVATE Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY TOVRIN_FUZZ_TARGETS ${name})
endfunction()

# The one CTest entry that replays every target's corpus and regressions.
function(tovrin_add_fuzz_replay_test)
    if(TOVRIN_FUZZ)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY TOVRIN_FUZZ_TARGETS)
    add_test(NAME tovrin_fuzz_replay
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/support/replay.sh" "${CMAKE_CURRENT_SOURCE_DIR}"
            "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" ${targets})
    set_tests_properties(tovrin_fuzz_replay PROPERTIES TIMEOUT 300)
endfunction()
