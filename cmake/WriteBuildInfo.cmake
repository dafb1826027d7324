set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(commit "")
    endif()
endif()
# Keys in sorted order; the page addresses only when configured.
function(json_member key value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(content "${content}  \"${key}\" : \"${value}\",\n" PARENT_SCOPE)
endfunction()
set(content "{\n")
json_member(build "${BUILD}")
if(NOT "${PRIVACY_PAGE_URL}" STREQUAL "")
    json_member(privacyPageURL "${PRIVACY_PAGE_URL}")
endif()
if(NOT commit STREQUAL "")
    json_member(sourceCommit "${commit}")
endif()
if(NOT "${SUPPORT_PAGE_URL}" STREQUAL "")
    json_member(supportPageURL "${SUPPORT_PAGE_URL}")
endif()
if(NOT "${UPDATE_FEED_URL}" STREQUAL "")
    # The hardened update setup the update configuration reader requires.
    set(updates "${content}")
    set(content "")
    json_member(feedURL "${UPDATE_FEED_URL}")
    json_member(publicKey "${UPDATE_PUBLIC_KEY}")
    string(REPLACE "\n  \"" "\n    \"" members "\n${content}")
    string(SUBSTRING "${members}" 1 -1 members)
    set(content "${updates}  \"updates\" : {\n")
    string(APPEND content
        "    \"OSLogPreferences\" : {\n"
        "      \"com.tovrin.mac.updates\" : {\n"
        "        \"DEFAULT-OPTIONS\" : { \"Level\" : { \"Enable\" : \"Off\", \"Persist\" : \"Off\" } }\n"
        "      }\n"
        "    },\n"
        "    \"allowAutomaticUpdates\" : false,\n"
        "    \"automaticallyUpdate\" : false,\n"
        "${members}"
        "    \"requireSignedFeed\" : true,\n"
        "    \"scripts\" : false,\n"
        "    \"signedFeedFailureExpiration\" : 0,\n"
        "    \"systemProfiling\" : false,\n"
        "    \"verifyBeforeExtraction\" : true\n"
        "  },\n")
endif()
string(APPEND content "  \"version\" : \"${VERSION}\"\n}\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
else()
    set(old "")
endif()
if(NOT old STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
