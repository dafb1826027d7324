# build-info.json carries the version, build number and source commit that the
# other platform keeps in its bundle's Info.plist. It is rewritten on every build
# (only when its content changes) so the commit stays current.
set(TOVRIN_BUILD_NUMBER "1" CACHE STRING "Build number written to build-info.json")
# The product's web pages the help links open; a link whose address is empty opens nothing.
set(TOVRIN_SUPPORT_PAGE_URL "" CACHE STRING "Support page address written to build-info.json")
set(TOVRIN_PRIVACY_PAGE_URL "" CACHE STRING "Privacy page address written to build-info.json")
# The update endpoints. Builds from the distribution or from source update
# through the package manager: no package sets these, and without the feed
# build-info.json has no "updates" object, so the build has no update configuration.
set(TOVRIN_UPDATE_FEED_URL "" CACHE STRING "Update feed address written to build-info.json and compiled in")
include(${CMAKE_CURRENT_LIST_DIR}/TovrinUpdateFeed.cmake)
tovrin_require_update_feed("${TOVRIN_UPDATE_FEED_URL}")
set(TOVRIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 key of the update feed written to build-info.json")
set(TOVRIN_UPDATE_DOWNLOAD_HOST "" CACHE STRING "Host that offered updates must download from")
set(TOVRIN_UPDATE_WEB_HOST "" CACHE STRING "Host of the release notes of offered updates")
set(TOVRIN_BUILD_INFO_FILE "${PROJECT_BINARY_DIR}/share/tovrin/build-info.json")
add_custom_target(tovrin_build_info ALL
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DOUTPUT=${TOVRIN_BUILD_INFO_FILE}
        -DVERSION=${PROJECT_VERSION}
        -DBUILD=${TOVRIN_BUILD_NUMBER}
        -DSUPPORT_PAGE_URL=${TOVRIN_SUPPORT_PAGE_URL}
        -DPRIVACY_PAGE_URL=${TOVRIN_PRIVACY_PAGE_URL}
        -DUPDATE_FEED_URL=${TOVRIN_UPDATE_FEED_URL}
        -DUPDATE_PUBLIC_KEY=${TOVRIN_UPDATE_PUBLIC_KEY}
        -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
    BYPRODUCTS ${TOVRIN_BUILD_INFO_FILE}
    COMMENT "Writing build-info.json"
    VERBATIM)
install(FILES ${TOVRIN_BUILD_INFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tovrin)
