# cmake -DMODULE=cmake/TovrinUpdateFeed.cmake -P update_feed_test.cmake
# With -DFEED=ADDRESS it is the configure step's check alone, run in a child.
include("${MODULE}")
if(DEFINED FEED)
    tovrin_require_update_feed("${FEED}")
    return()
endif()

# address | accepted
set(cases
    "|1"
    "https://updates.tovrin.test/appcast.xml|1"
    "https://updates.tovrin.test|1"
    "https://updates.tovrin.test/|1"
    "https://updates.tovrin.test:8443/stable/appcast.xml?channel=beta|1"
    "https://[2001:db8::1]/appcast.xml|1"
    "http://updates.tovrin.test/appcast.xml|0"
    "file:///srv/updates/appcast.xml|0"
    "HTTPS://updates.tovrin.test/appcast.xml|0"
    "https:///appcast.xml|0"
    "https://updates.tovrin.test/stable/../appcast.xml|0"
    "https://updates.tovrin.test/stable/%2E%2e/appcast.xml|0"
    "https://updates.tovrin.test/stable/%2e/appcast.xml|0"
    "https://updates.tovrin.test/./appcast.xml|0"
    "https://updates.tovrin.test/..|0"
    "https://updates.tovrin.test//appcast.xml|0"
    "https://updates.tovrin.test/stable/|0"
    "https://user:secret@updates.tovrin.test/appcast.xml|0"
    "https://updates.tovrin.test/appcast.xml#latest|0"
    "https://updates.tovrin.test/app cast.xml|0"
    "https://updates.tovrin.test/appcast%zz.xml|0"
    "https://updates.tovrin.test/appcast.xml%2|0")
set(failures "")
foreach(row IN LISTS cases)
    string(REGEX MATCH "^(.*)\\|([01])$" matched "${row}")
    set(address "${CMAKE_MATCH_1}")
    set(accepted "${CMAKE_MATCH_2}")
    tovrin_update_feed_problem("${address}" problem)
    if(accepted AND NOT problem STREQUAL "")
        string(APPEND failures "\n  \"${address}\" was refused: ${problem}")
    elseif(NOT accepted AND problem STREQUAL "")
        string(APPEND failures "\n  \"${address}\" was accepted")
    endif()
endforeach()

# The configure step stops on a refused address, naming it, and goes on otherwise.
foreach(row "http://updates.tovrin.test/appcast.xml|1" "https://updates.tovrin.test/a/../b.xml|1"
            "https://updates.tovrin.test/appcast.xml|0" "|0")
    string(REGEX MATCH "^(.*)\\|([01])$" matched "${row}")
    set(address "${CMAKE_MATCH_1}")
    set(stops "${CMAKE_MATCH_2}")
    execute_process(COMMAND ${CMAKE_COMMAND} "-DMODULE=${MODULE}" "-DFEED=${address}" -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(stops AND (rc EQUAL 0 OR NOT err MATCHES "TOVRIN_UPDATE_FEED_URL \"${address}\""))
        string(APPEND failures "\n  configuring with \"${address}\" went on (${rc}): ${err}")
    elseif(NOT stops AND NOT rc EQUAL 0)
        string(APPEND failures "\n  configuring with \"${address}\" stopped (${rc}): ${err}")
    endif()
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "update feed checks failed:${failures}")
endif()
