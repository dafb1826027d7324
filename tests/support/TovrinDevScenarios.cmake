# tovrin_add_dev_scenarios(NAME base SCRIPT file.sh [ARGS ...] [TIMEOUT s])
#   One CTest entry per scenario of a tovrin-dev shell test, so independent
#   scenarios spread over the cores: NAME_<scenario> runs
#   `bash SCRIPT <tovrin-dev> ARGS... <scenario>`. The scenarios are the
#   script's functions named scenario_<name>, read from the script itself so a
#   new one is never left out.
function(tovrin_add_dev_scenarios)
    cmake_parse_arguments(PARSE_ARGV 0 S "" "NAME;SCRIPT;TIMEOUT" "ARGS")
    if(NOT TARGET tovrin-dev)
        return()
    endif()
    if(NOT S_TIMEOUT)
        set(S_TIMEOUT 300)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${S_SCRIPT}")
    file(STRINGS "${S_SCRIPT}" definitions REGEX "^scenario_[A-Za-z0-9_]+\\(\\)")
    if(NOT definitions)
        message(FATAL_ERROR "${S_SCRIPT} defines no scenario_<name>() function")
    endif()
    foreach(definition IN LISTS definitions)
        string(REGEX REPLACE "^scenario_([A-Za-z0-9_]+)\\(\\).*" "\\1" scenario "${definition}")
        add_test(NAME ${S_NAME}_${scenario}
            COMMAND bash "${S_SCRIPT}" "$<TARGET_FILE:tovrin-dev>" ${S_ARGS} "${scenario}")
        # Long-running driver scenarios start first when ctest has no timings yet (a fresh clone).
        set_tests_properties(${S_NAME}_${scenario} PROPERTIES TIMEOUT ${S_TIMEOUT} COST 60)
        # A scenario starts the driver dozens of times, and the sanitizers' start
        # (registering every global) and exit (the leak scan) were most of its
        # cost. Memory errors and undefined behaviour still stop the driver; the
        # in-process suites keep leak and global checks on the same code. The
        # driver's schedulers never find the shared disk nearly full.
        set_tests_properties(${S_NAME}_${scenario} PROPERTIES
            ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0:report_globals=0;TOVRIN_DEV_ROOM_TO_SPARE=set:1")
    endforeach()
endfunction()
