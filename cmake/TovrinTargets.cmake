# Shared target settings and the helpers every directory uses.

if(TOVRIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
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

# tovrin_add_component(name INTO shared_library SOURCES ... [LIBS ...])
# One subsystem directory: an OBJECT library whose objects go into the named
# shared library. LIBS are what its sources use (other components included):
# they give include paths and link requirements, never a second copy of objects.
# Tests link components directly and must list every component whose code they
# reach, since objects are only taken from directly linked components.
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
    cmake_parse_arguments(C "" "INTO" "SOURCES;LIBS" ${ARGN})
    tovrin_existing_sources(C_SOURCES ${C_SOURCES})
    if(NOT C_SOURCES)
        message(WARNING "Component ${name} has no sources yet; not added")
        return()
    endif()
    add_library(${name} OBJECT ${C_SOURCES})
    tovrin_target_defaults(${name})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${C_LIBS})
    set_property(TARGET ${name} PROPERTY TOVRIN_COMPONENT_OF ${C_INTO})
    target_sources(${C_INTO} PRIVATE $<TARGET_OBJECTS:${name}>)
    # The shared library links the owners of other components, not their objects.
    foreach(lib IN LISTS C_LIBS)
        set(owner "")
        if(TARGET ${lib})
            get_target_property(owner ${lib} TOVRIN_COMPONENT_OF)
        endif()
        if(owner AND NOT owner STREQUAL C_INTO)
            target_link_libraries(${C_INTO} PUBLIC ${owner})
        elseif(NOT owner)
            target_link_libraries(${C_INTO} PUBLIC ${lib})
        endif()
    endforeach()
    set_property(TARGET ${C_INTO} APPEND PROPERTY TOVRIN_COMPONENTS ${name})
endfunction()

# tovrin_add_test(NAME name SOURCES a_test.cpp ... [LIBS lib ...] [LABELS l ...])
# One GoogleTest executable; each test case becomes its own CTest entry at test time,
# so ctest -j spreads cases across cores.
function(tovrin_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    tovrin_existing_sources(T_SOURCES ${T_SOURCES})
    if(NOT T_SOURCES)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    tovrin_target_defaults(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${T_NAME} PRIVATE
        TOVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TOVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(properties TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    if(T_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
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
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
