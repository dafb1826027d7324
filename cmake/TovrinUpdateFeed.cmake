# The rule a compiled-in update feed address must meet, the same the
# application applies to it (isAcceptableUpdateFeedAddress): "https" with a
# host, no user or password, no fragment, and a path in normal form (no
# empty, "." or ".." segment, percent-encoded or not). The empty address, of
# builds that never update, is no feed and always passes.
#
#   tovrin_update_feed_problem("${address}" problem)   # problem: "" or why it is refused
#   tovrin_require_update_feed("${address}")           # a configure error unless it passes

function(tovrin_update_feed_problem address out)
    set(problem "")
    if(address STREQUAL "")
        # No feed: nothing to check.
    elseif(NOT address MATCHES "^[]A-Za-z0-9._~:/?#@!$&'()*+,;=%[-]+$")
        set(problem "it holds a space, a control character or a character a URL must encode")
    elseif(address MATCHES "%([^0-9A-Fa-f]|[0-9A-Fa-f][^0-9A-Fa-f]|[0-9A-Fa-f]?$)")
        set(problem "it holds a \"%\" that is no percent-encoded byte")
    elseif(NOT address MATCHES "^https://([^/?#]*)(.*)$")
        set(problem "it is not an https:// address")
    else()
        set(authority "${CMAKE_MATCH_1}")
        set(rest "${CMAKE_MATCH_2}")
        if(authority MATCHES "@")
            set(problem "it names a user or password")
        elseif(NOT authority MATCHES "^([A-Za-z0-9._~-]+|\\[[0-9A-Fa-f:.]+])(:[0-9]*)?$")
            set(problem "it has no host")
        elseif(rest MATCHES "#")
            set(problem "it has a fragment")
        else()
            string(REGEX REPLACE "\\?.*$" "" path "${rest}")
            if(NOT path STREQUAL "" AND NOT path STREQUAL "/")
                string(SUBSTRING "${path}" 1 -1 segments)
                # Every segment, the last one included; a ";" inside one is kept apart first.
                string(REPLACE ";" "%3B" segments "${segments}")
                string(REPLACE "/" ";" segments "${segments}")
                if(segments MATCHES "(^|;)(;|$)" OR path MATCHES "/$")
                    set(problem "its path has an empty segment")
                else()
                    foreach(segment IN LISTS segments)
                        string(REGEX REPLACE "%2[Ee]" "." decoded "${segment}")
                        if(decoded STREQUAL "." OR decoded STREQUAL "..")
                            set(problem "its path has a \".\" or \"..\" segment")
                        endif()
                    endforeach()
                endif()
            endif()
        endif()
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(tovrin_require_update_feed address)
    tovrin_update_feed_problem("${address}" problem)
    if(NOT problem STREQUAL "")
        message(FATAL_ERROR "TOVRIN_UPDATE_FEED_URL \"${address}\" cannot be the update feed: ${problem}. "
            "The feed must be an https:// address with a host and a normal path, or empty for a build that never updates.")
    endif()
endfunction()
