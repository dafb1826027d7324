# Shared target settings and the helpers every directory uses.

# tovrin_layer(name dir ...): one layer of cmake/TovrinLayers.cmake, bottom first.
function(tovrin_layer name)
    list(JOIN ARGN "," dirs)
    set_property(GLOBAL APPEND PROPERTY TOVRIN_LAYER_ARGUMENTS "--layer=${name}=${dirs}")
endfunction()

# The checker's command line for a source tree, from the layers declared so far.
function(tovrin_layer_check_command out root)
    get_property(layers GLOBAL PROPERTY TOVRIN_LAYER_ARGUMENTS)
    set(${out} "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_layers.py" --root "${root}" ${layers}
        --top Tovrin --top TovrinIntelligenceCore --top TovrinInteractionTypes --top TovrinIntelligenceAgent
        --top TovrinAppExecutable PARENT_SCOPE)
endfunction()

# Fails the configure step on any use that runs against the layers.
function(tovrin_check_layers)
    tovrin_layer_check_command(command "${PROJECT_SOURCE_DIR}")
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Sources use directories above them (cmake/TovrinLayers.cmake):\n${output}")
    endif()
endfunction()

# UndefinedBehaviorSanitizer without its null and alignment checks: those two
# instrument every pointer use, which costs a quarter of each sanitized compile
# and four fifths of each object's data (a record per check, relocated at every
# start and scanned by the leak checker at every exit). AddressSanitizer still
# reports a null dereference, with its stack; x86-64 loads misaligned data.
# Nor its pointer-overflow check, which guards every pointer and iterator step
# against wrapping around the address space (5 to 15 % of a compile's processor
# time, a seventh of an object): a wrapped pointer that is read or written
# lands outside its object, which AddressSanitizer reports with its stack.
set(TOVRIN_SANITIZE_COMPILE_OPTIONS
    -fsanitize=address,undefined -fno-sanitize=null,alignment,pointer-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
if(TOVRIN_SANITIZE)
    add_compile_options(${TOVRIN_SANITIZE_COMPILE_OPTIONS})
    add_link_options(-fsanitize=address,undefined)
endif()

# GCC collects its own memory from a heap of a few hundred megabytes on; a large
# sanitized source then spends a tenth of its compile collecting. A 1 GB floor
# (about what the largest sources peak at anyway) makes that rare.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options("SHELL:--param ggc-min-expand=400" "SHELL:--param ggc-min-heapsize=1048576")
endif()

# The sanitized build runs the suite; its debugger is the sanitizers' report.
# Line tables and function names (-g1) keep every report's frames at file:line
# while the types and locals of full -g cost a sixth of each compile and most
# of each object's size (so of each link). TOVRIN_FULL_DEBUG_INFO keeps -g.
option(TOVRIN_FULL_DEBUG_INFO "Full debug information in the sanitized build" OFF)
if(TOVRIN_SANITIZE AND NOT TOVRIN_FULL_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()

# Linking the large sanitized debug objects dominates a rebuild; mold, or else
# lld, links them many times faster than the default ld.bfd. Each is used only
# when the compiler accepts it, so a machine without them still builds.
option(TOVRIN_FAST_LINKER "Link with mold or lld when available" ON)
if(TOVRIN_FAST_LINKER)
    include(CheckLinkerFlag)
    foreach(linker mold lld)
        check_linker_flag(CXX "-fuse-ld=${linker}" TOVRIN_LINKER_${linker})
        if(TOVRIN_LINKER_${linker})
            add_link_options(-fuse-ld=${linker})
            break()
        endif()
    endforeach()
endif()

# Warnings for our own code only; third-party headers come in as SYSTEM.
function(tovrin_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Adds every immediate subdirectory of the current source directory that has a
# CMakeLists.txt, in name order, so subsystems plug in without editing a shared list.
function(tovrin_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# tovrin_add_component(name INTO shared_library SOURCES ... [LIBS ...] [NO_UNITY])
# One subsystem directory: an OBJECT library whose objects go into the named
# shared library, its sources compiled in batches (tovrin_unity_sources; NO_UNITY
# compiles them one by one). LIBS are what its sources use (other components
# included): they give include paths and link requirements, never a second copy
# of objects.
# Tests and benchmarks name the components they exercise; tovrin_add_test and
# tovrin_add_benchmark link everything those reach.
option(TOVRIN_STRICT_SOURCES "A listed source file that does not exist is an error" OFF)

# Drops listed sources that do not exist yet (with a warning), so one engineer's
# half-added directory does not stop everyone else's configure. CI is strict.
function(tovrin_existing_sources out)
    set(kept "")
    foreach(src IN LISTS ARGN)
        if(IS_ABSOLUTE "${src}")
            set(full "${src}")
        else()
            set(full "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
        endif()
        if(EXISTS "${full}" OR src MATCHES "^\\$<")
            list(APPEND kept "${src}")
        elseif(TOVRIN_STRICT_SOURCES)
            message(FATAL_ERROR "Missing source file ${full}")
        else()
            message(WARNING "Skipping missing source file ${full}")
        endif()
    endforeach()
    set(${out} "${kept}" PARENT_SCOPE)
endfunction()

function(tovrin_add_component name)
    cmake_parse_arguments(C "NO_UNITY" "INTO" "SOURCES;LIBS" ${ARGN})
    tovrin_existing_sources(C_SOURCES ${C_SOURCES})
    if(NOT C_SOURCES)
        message(WARNING "Component ${name} has no sources yet; not added")
        return()
    endif()
    if(NOT C_NO_UNITY)
        tovrin_unity_sources(C_SOURCES ${name} BATCH ${TOVRIN_COMPONENT_UNITY_BATCH} ${C_SOURCES})
    endif()
    add_library(${name} OBJECT ${C_SOURCES})
    tovrin_target_defaults(${name})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    set_property(TARGET ${name} PROPERTY TOVRIN_COMPONENT_OF ${C_INTO})
    set_property(TARGET ${name} PROPERTY TOVRIN_COMPONENT_LIBS ${C_LIBS})
    set_property(GLOBAL APPEND PROPERTY TOVRIN_ALL_COMPONENTS ${name})
    target_sources(${C_INTO} PRIVATE $<TARGET_OBJECTS:${name}>)
    set_property(TARGET ${C_INTO} APPEND PROPERTY TOVRIN_COMPONENTS ${name})
endfunction()

# Runs once, after every directory is read. Components never link each other
# (subsystems may use each other both ways, and a cycle of OBJECT libraries is
# a configure error); instead each component takes the outside libraries of
# every component it reaches, and each shared library links the shared
# libraries that own the components it uses.
function(tovrin_resolve_components)
    get_property(all GLOBAL PROPERTY TOVRIN_ALL_COMPONENTS)
    foreach(comp IN LISTS all)
        get_target_property(into ${comp} TOVRIN_COMPONENT_OF)
        tovrin_component_closure(closure ${comp})
        foreach(member IN LISTS closure)
            get_target_property(libs ${member} TOVRIN_COMPONENT_LIBS)
            if(NOT libs)
                continue()
            endif()
            foreach(lib IN LISTS libs)
                set(owner "")
                if(TARGET ${lib})
                    get_target_property(owner ${lib} TOVRIN_COMPONENT_OF)
                endif()
                if(owner)
                    if(member STREQUAL comp AND NOT owner STREQUAL into)
                        target_link_libraries(${into} PUBLIC ${owner})
                    endif()
                elseif(lib MATCHES "^tovrin_")
                    message(${TOVRIN_MISSING_COMPONENT_LEVEL} "Component ${member} names ${lib}, which does not exist")
                else()
                    target_link_libraries(${comp} PUBLIC ${lib})
                    if(member STREQUAL comp)
                        target_link_libraries(${into} PUBLIC ${lib})
                    endif()
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
if(TOVRIN_STRICT_SOURCES)
    set(TOVRIN_MISSING_COMPONENT_LEVEL FATAL_ERROR)
else()
    set(TOVRIN_MISSING_COMPONENT_LEVEL WARNING)
endif()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovrin_resolve_components)

# Every component reachable from the given libraries through their LIBS.
# Executables that link components directly (objects come only from directly
# linked OBJECT libraries) take the whole closure.
function(tovrin_component_closure out)
    set(seen "")
    set(queue ${ARGN})
    while(queue)
        list(POP_FRONT queue item)
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        get_target_property(owner ${item} TOVRIN_COMPONENT_OF)
        if(NOT owner)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(deps ${item} TOVRIN_COMPONENT_LIBS)
        if(deps)
            list(APPEND queue ${deps})
        endif()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Links an executable to what it names: a component through the shared library
# that holds its objects (so ~70 test and benchmark executables do not each
# re-link the whole object closure under the sanitizers), anything else as is.
# Symbols have default visibility, so the libraries export all a test reaches.
function(tovrin_link_components target)
    set(libs "")
    foreach(lib IN LISTS ARGN)
        set(owner "")
        if(TARGET ${lib})
            get_target_property(owner ${lib} TOVRIN_COMPONENT_OF)
        endif()
        if(owner)
            list(APPEND libs ${owner})
        else()
            list(APPEND libs ${lib})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# tovrin_link_framework_objects(target lib ...): links the objects of the named
# shared libraries into the executable itself, as a non-PIE program, instead of
# loading the libraries. The sanitizers' data holds millions of pointers, which
# every process on the shared libraries relocates at start (over a second, most
# of a tovrin-dev call); here the linker resolves them once. For executables the
# tests start hundreds of times. The executable must not reach the libraries
# another way too (two copies of every global): checked once all is read.
function(tovrin_link_framework_objects target)
    get_property(components GLOBAL PROPERTY TOVRIN_ALL_COMPONENTS)
    set(objects "")
    foreach(component IN LISTS components)
        get_target_property(into ${component} TOVRIN_COMPONENT_OF)
        if(into IN_LIST ARGN)
            list(APPEND objects ${component})
        endif()
    endforeach()
    # Components bring their own outside libraries; the libraries' own (and
    # each other) come from their interfaces, less the embedded ones.
    set(exclude "^(${ARGN})$")
    string(REPLACE ";" "|" exclude "${exclude}")
    foreach(lib IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE
            "$<FILTER:$<TARGET_PROPERTY:${lib},INTERFACE_LINK_LIBRARIES>,EXCLUDE,${exclude}>")
    endforeach()
    target_link_libraries(${target} PRIVATE ${objects})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${target} PRIVATE -no-pie)
    set_property(TARGET ${target} PROPERTY TOVRIN_EMBEDDED_LIBRARIES ${ARGN})
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tovrin_check_embedded [[${target}]])")
endfunction()

# Fails the configure step when an executable that embeds a library's objects
# also links that library through something else it links.
function(tovrin_check_embedded target)
    get_target_property(embedded ${target} TOVRIN_EMBEDDED_LIBRARIES)
    get_target_property(queue ${target} LINK_LIBRARIES)
    set(seen "")
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<" OR NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(item IN_LIST embedded)
            message(FATAL_ERROR "${target} embeds ${item}'s objects and also links ${item}")
        endif()
        get_target_property(type ${item} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
            if(more)
                list(APPEND queue ${more})
            endif()
        endif()
    endwhile()
endfunction()

# TOVRIN_SOURCE_DIR and TOVRIN_BINARY_DIR for tests (tests/support/test_paths.h),
# compiled once: as compile definitions the absolute paths made every test
# source of another clone a ccache miss.
function(tovrin_test_paths_library)
    if(TARGET tovrin_test_paths)
        return()
    endif()
    set(source "${PROJECT_BINARY_DIR}/tests/tovrin_test_paths.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT [[
#include "tests/support/test_paths.h"

namespace tovrin::test {
const char* const kSourceDir = "@PROJECT_SOURCE_DIR@";
const char* const kBinaryDir = "@PROJECT_BINARY_DIR@";
}  // namespace tovrin::test
]] @ONLY)
    add_library(tovrin_test_paths STATIC "${source}")
    target_include_directories(tovrin_test_paths PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# Sources compile in batches (tests TOVRIN_UNITY_BATCH to a batch, library
# components and tools TOVRIN_COMPONENT_UNITY_BATCH; 0 compiles each alone): a
# source's own code is small next to the standard library, JSON, Qt, GoogleTest
# and fixture templates it instantiates, and a batch instantiates and generates
# them once, about half the processor time of compiling its sources one by one.
# Each batch is a file in the build tree that includes its sources by their path
# in the checkout (not CMake's unity files, which name them by absolute path and
# so would miss ccache in every other clone). Sources generated in the build
# tree compile on their own. A target whose sources cannot share one
# translation unit says NO_UNITY. A test batch takes 12: two test batches of 6
# compiled as one cost a quarter to a half less processor time (GoogleTest's,
# the fixtures' and Qt's templates once, not twice), and the larger batch still
# stays under a compile job's memory. The framework's and the tools' batches
# keep 6: the heaviest of them already peak near 3 GB.
set(TOVRIN_UNITY_BATCH 12 CACHE STRING "Test sources per compiled batch (0: one by one)")
set(TOVRIN_COMPONENT_UNITY_BATCH 6 CACHE STRING "Library and tool sources per compiled batch (0: one by one)")

function(tovrin_write_batch file content)
    file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated: one compile for these sources.\n${content}")
endfunction()

# tovrin_unity_sources(out name [BATCH n] sources...): the sources to compile
# for target name, its .cpp files gathered into batches of n (TOVRIN_UNITY_BATCH
# unless given).
function(tovrin_unity_sources out name)
    cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
    set(size ${TOVRIN_UNITY_BATCH})
    if(DEFINED U_BATCH)
        set(size ${U_BATCH})
    endif()
    set(cpp "")
    set(other "")
    foreach(src IN LISTS U_UNPARSED_ARGUMENTS)
        set(full "")
        if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
            get_filename_component(full "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
            file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${full}")
            file(RELATIVE_PATH built "${CMAKE_BINARY_DIR}" "${full}")
            if(rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rel}" OR NOT built MATCHES "^\\.\\./")
                set(full "")
            else()
                get_source_file_property(generated "${full}" GENERATED)
                if(generated)
                    set(full "")
                endif()
            endif()
        endif()
        if(full)
            list(APPEND cpp "${full}")
        else()
            list(APPEND other "${src}")
        endif()
    endforeach()
    list(LENGTH cpp count)
    if(NOT size OR size LESS 2 OR count LESS 2)
        set(${out} "${U_UNPARSED_ARGUMENTS}" PARENT_SCOPE)
        return()
    endif()
    set(batches "")
    set(batch 0)
    set(content "")
    set(inBatch 0)
    math(EXPR batch_count "(${count} + ${size} - 1) / ${size}")
    foreach(full IN LISTS cpp)
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${full}")
        string(APPEND content "#include \"${rel}\"\n")
        math(EXPR inBatch "${inBatch} + 1")
        if(inBatch EQUAL size)
            set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp")
            list(APPEND batches "${file}")
            math(EXPR batch "${batch} + 1")
            if(batch EQUAL batch_count)
                break()
            endif()
            tovrin_write_batch("${file}" "${content}")
            set(content "")
            set(inBatch 0)
        endif()
    endforeach()
    if(inBatch GREATER 0 AND NOT batch EQUAL batch_count)
        set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp")
        list(APPEND batches "${file}")
    endif()
    # The last batch is written once all is read: it may take the target's moc
    # output too (tovrin_write_last_batches).
    set_property(GLOBAL APPEND PROPERTY TOVRIN_LAST_BATCH_TARGETS ${name})
    set_property(GLOBAL PROPERTY TOVRIN_LAST_BATCH_${name} "${file}")
    set_property(GLOBAL PROPERTY TOVRIN_LAST_BATCH_CONTENT_${name} "${content}")
    # The sources stay listed (not compiled on their own) for editors and checks.
    set_source_files_properties(${cpp} PROPERTIES HEADER_FILE_ONLY ON)
    set(${out} ${batches} ${cpp} ${other} PARENT_SCOPE)
endfunction()

# tovrin_add_test(NAME name SOURCES a_test.cpp ... [LIBS lib ...] [LABELS l ...]
#                 [ENVIRONMENT VAR=value ...] [TIMEOUT seconds] [SHARDS n] [COST seconds] [NO_UNITY])
# One GoogleTest executable. Its cases run in one process per CTest entry, so a
# large sanitized binary starts once rather than once per case; SHARDS n splits
# the cases over n entries (name_shard1 .. name_shardN, GoogleTest's own
# sharding) so ctest -j spreads a long binary across cores. GoogleTest's report
# in the entry's output names every case, a failed one included. TIMEOUT covers
# one entry: 300 s unless given, since an entry now holds many cases (each entry
# should stay under a minute on 8 cores; the timeout only catches a hang on a
# slow or loaded machine). COST is an entry's seconds on a loaded two-core
# run, for the longest entries only: ctest starts the costliest first, and
# without it a fresh clone (no timings of its own yet) starts them in the
# order of the tree and the last ones run on alone.
function(tovrin_add_test)
    cmake_parse_arguments(T "NO_UNITY" "NAME;TIMEOUT;SHARDS;COST" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    tovrin_existing_sources(T_SOURCES ${T_SOURCES})
    if(NOT T_SOURCES)
        return()
    endif()
    if(NOT T_NO_UNITY)
        tovrin_unity_sources(T_SOURCES ${T_NAME} ${T_SOURCES})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    tovrin_target_defaults(${T_NAME})
    # A table of cases names only the fields a case sets; the rest keep their defaults.
    target_compile_options(${T_NAME} PRIVATE -Wno-missing-field-initializers)
    tovrin_link_components(${T_NAME} ${T_LIBS})
    target_link_libraries(${T_NAME} PRIVATE GTest::gmock GTest::gtest_main Threads::Threads)
    tovrin_test_paths_library()
    target_link_libraries(${T_NAME} PRIVATE tovrin_test_paths)
    # An entry's limit only turns a hang into a failure: on a loaded machine
    # (a second suite on the same two cores) the longest entries run past
    # five minutes.
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 900)
    endif()
    if(NOT T_SHARDS)
        set(T_SHARDS 1)
    endif()
    foreach(index RANGE 1 ${T_SHARDS})
        if(T_SHARDS EQUAL 1)
            set(entry ${T_NAME})
            set(environment ${T_ENVIRONMENT})
        else()
            set(entry ${T_NAME}_shard${index})
            math(EXPR zero_based "${index} - 1")
            set(environment ${T_ENVIRONMENT} GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${zero_based})
        endif()
        add_test(NAME ${entry} COMMAND ${T_NAME} --gtest_color=no)
        set_tests_properties(${entry} PROPERTIES TIMEOUT ${T_TIMEOUT})
        if(T_COST)
            set_tests_properties(${entry} PROPERTIES COST ${T_COST})
        endif()
        if(T_LABELS)
            set_tests_properties(${entry} PROPERTIES LABELS "${T_LABELS}")
        endif()
        if(environment)
            set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
        endif()
    endforeach()
endfunction()

# tovrin_add_benchmark(NAME name SOURCES a_bench.cpp ... [LIBS lib ...])
function(tovrin_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    tovrin_existing_sources(B_SOURCES ${B_SOURCES})
    if(NOT B_SOURCES)
        return()
    endif()
    add_executable(${B_NAME} ${B_SOURCES})
    tovrin_target_defaults(${B_NAME})
    tovrin_link_components(${B_NAME} ${B_LIBS})
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark Threads::Threads)
endfunction()

# Precompiled headers. Nearly every source reads the standard library and
# nlohmann-json (and every test GoogleTest) before a line of its own, about
# 130,000 lines a source; precompiled, they save an eighth of a sanitized
# compile's processor time on top of -g1. Small host targets build them once
# per build tree (with GoogleTest or not, with Qt's headers or not), and every
# other C++ target reuses one. GCC uses a header only when the macros it reads
# and the code model match, so every target compiles position independent with
# -pthread (as most already did); a target with its own sanitizer or
# floating-point options keeps its plain compile.
# ccache caches both the headers and their users (its launcher in CMakeLists.txt).
option(TOVRIN_PRECOMPILE_HEADERS "Precompile the standard library, JSON and GoogleTest headers" ON)
set(TOVRIN_PCH_HEADERS
    <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <iomanip> <map> <memory> <mutex> <optional> <set> <sstream> <stop_token>
    <string> <string_view> <unordered_map> <variant> <vector> <nlohmann/json.hpp>)
# Qt's headers are most of what a Qt source parses (a few widget headers cost a
# third of a widget test batch), so targets that see Qt get hosts with its most
# used headers too. Only headers that test no QT_*_LIB macro: GCC refuses a
# header built without a macro the user defines and reads, and each target
# defines the QT_*_LIB of its own modules (so QtTest stays out).
set(TOVRIN_PCH_QT_CORE_HEADERS
    <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QEvent> <QEventLoop> <QFile> <QFuture>
    <QLocale> <QMetaObject> <QObject> <QPointer> <QPromise> <QSettings> <QString> <QStringList>
    <QThread> <QTimer> <QUrl> <QVariant>)
set(TOVRIN_PCH_QT_WIDGETS_HEADERS ${TOVRIN_PCH_QT_CORE_HEADERS}
    <QAbstractButton> <QAction> <QApplication> <QColor> <QFont> <QFrame> <QGuiApplication>
    <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListView> <QMainWindow> <QMenu>
    <QMouseEvent> <QPainter> <QPushButton> <QScrollBar> <QToolButton> <QVBoxLayout> <QWidget>)
if(TOVRIN_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fPIC> $<$<COMPILE_LANGUAGE:CXX>:-pthread>)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovrin_precompile_headers)
endif()

# tovrin_pch_host(name qt links...): qt is "", "core" or "widgets".
function(tovrin_pch_host name qt)
    set(source "${PROJECT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Host of the shared precompiled headers.\n")
    add_library(${name} OBJECT "${source}")
    tovrin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json Threads::Threads ${ARGN})
    target_precompile_headers(${name} PRIVATE ${TOVRIN_PCH_HEADERS})
    if(qt STREQUAL "core")
        target_link_libraries(${name} PRIVATE Qt6::Core)
        target_precompile_headers(${name} PRIVATE ${TOVRIN_PCH_QT_CORE_HEADERS})
    elseif(qt STREQUAL "widgets")
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
        target_precompile_headers(${name} PRIVATE ${TOVRIN_PCH_QT_WIDGETS_HEADERS})
    endif()
endfunction()

# tovrin_qt_reach(out target): "widgets" when target compiles with Qt Widgets'
# headers and macros, "core" with only Qt Core's (or more of Qt without
# Widgets), "" without Qt. Only what reaches its compile counts: its own links,
# and what those pass on to their users (not their link-only dependencies).
# GLib's headers (GIO's and libvips', which reads them) name a field after Qt's
# signals keyword: a source includes them between push_macro("signals") and
# pop_macro, so the targets that reach them keep Qt's precompiled headers.
function(tovrin_qt_reach out target)
    set(reach "")
    set(seen "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "[$<>]" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${item}")
        if(item MATCHES "^Qt6?::Widgets$")
            set(reach widgets)
            break()
        elseif(item MATCHES "^Qt6?::Core$")
            set(reach core)
        endif()
        if(TARGET "${item}")
            get_target_property(more "${item}" INTERFACE_LINK_LIBRARIES)
            if(more)
                list(APPEND queue ${more})
            endif()
        endif()
    endwhile()
    set(${out} "${reach}" PARENT_SCOPE)
endfunction()

function(tovrin_targets_in_directory out dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        tovrin_targets_in_directory(more "${child}")
        list(APPEND targets ${more})
    endforeach()
    set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(tovrin_precompile_headers)
    tovrin_targets_in_directory(targets "${CMAKE_SOURCE_DIR}")
    # Hosts are made only when some target reuses them: each is a quarter of
    # a gigabyte and a dozen seconds of processor time.
    set(hosts "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(OBJECT_LIBRARY|EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        get_target_property(options ${target} COMPILE_OPTIONS)
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(TOVRIN_SANITIZE)
            list(REMOVE_ITEM options ${TOVRIN_SANITIZE_COMPILE_OPTIONS})
        endif()
        # A definition that names a built file differs in every clone: ccache
        # serves such a source only by its preprocessed text, which it cannot
        # read through a precompiled header.
        if(NOT sources OR "${options}" MATCHES "-fno-sanitize=|-ffp-contract" OR "${definitions}" MATCHES "[$]<|/")
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        set(host tovrin_pch)
        if(TOVRIN_BUILD_TESTS AND "${links}" MATCHES "GTest::")
            set(host tovrin_pch_tests)
        endif()
        tovrin_qt_reach(qt ${target})
        if(qt)
            string(APPEND host "_qt${qt}")
        endif()
        if(NOT host IN_LIST hosts)
            list(APPEND hosts ${host})
            if(host MATCHES "^tovrin_pch_tests")
                tovrin_pch_host(${host} "${qt}" GTest::gmock GTest::gtest)
                target_precompile_headers(${host} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
            else()
                tovrin_pch_host(${host} "${qt}")
            endif()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
endfunction()

# AUTOMOC compiles a target's moc output as one more translation unit
# (mocs_compilation.cpp), which parses the target's headers and Qt's again and
# loads the sanitizers' and the precompiled header's set-up once more: 85
# batched targets each paid it. Their last batch includes it instead (the moc
# files name their headers relative to themselves, so another clone still hits
# the compiler cache), and AUTOMOC's own compile of it is left out. Written once
# every directory is read, since AUTOMOC is set after the target is made.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovrin_write_last_batches)
function(tovrin_write_last_batches)
    get_property(names GLOBAL PROPERTY TOVRIN_LAST_BATCH_TARGETS)
    foreach(name IN LISTS names)
        get_property(batch GLOBAL PROPERTY TOVRIN_LAST_BATCH_${name})
        get_property(content GLOBAL PROPERTY TOVRIN_LAST_BATCH_CONTENT_${name})
        if(TARGET ${name})
            get_target_property(automoc ${name} AUTOMOC)
            get_target_property(autogen_dir ${name} AUTOGEN_BUILD_DIR)
            get_target_property(binary_dir ${name} BINARY_DIR)
            get_filename_component(batch_dir "${batch}" DIRECTORY)
            get_target_property(sources ${name} SOURCES)
            if(automoc AND NOT autogen_dir AND batch_dir STREQUAL binary_dir AND "${batch}" IN_LIST sources)
                string(APPEND content "#include \"${name}_autogen/mocs_compilation.cpp\"\n")
                set_source_files_properties("${binary_dir}/${name}_autogen/mocs_compilation.cpp"
                    TARGET_DIRECTORY ${name} PROPERTIES HEADER_FILE_ONLY ON)
            endif()
        endif()
        tovrin_write_batch("${batch}" "${content}")
    endforeach()
endfunction()
