# The background agent's login item template, share/tovrin/autostart/<label>.desktop:
# the autostart entry the application copies into the user's autostart folder.
# It names the agent by its absolute path, so it is written for the build tree
# here and again, for the installed agent, at install time.
set(TOVRIN_AGENT_LABEL "com.tovrin.mac.intelligence-agent")
set(TOVRIN_AGENT_AUTOSTART_FILE "${PROJECT_BINARY_DIR}/share/tovrin/autostart/${TOVRIN_AGENT_LABEL}.desktop")
add_custom_target(tovrin_agent_autostart ALL
    COMMAND ${CMAKE_COMMAND}
        -DAGENT=${PROJECT_BINARY_DIR}/libexec/tovrin/tovrin-agent
        -DLABEL=${TOVRIN_AGENT_LABEL}
        -DOUTPUT=${TOVRIN_AGENT_AUTOSTART_FILE}
        -P ${PROJECT_SOURCE_DIR}/cmake/WriteAgentAutostart.cmake
    BYPRODUCTS ${TOVRIN_AGENT_AUTOSTART_FILE}
    COMMENT "Writing the agent's autostart entry"
    VERBATIM)
# At install time CMAKE_INSTALL_PREFIX is the prefix being installed to (also
# with --prefix); DESTDIR only stages the files.
install(CODE "
    set(agent \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/tovrin/tovrin-agent\")
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tovrin/autostart/${TOVRIN_AGENT_LABEL}.desktop\")
    message(STATUS \"Installing: \${entry}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DAGENT=\${agent} -DLABEL=${TOVRIN_AGENT_LABEL} -DOUTPUT=\${entry}
        -P \"${PROJECT_SOURCE_DIR}/cmake/WriteAgentAutostart.cmake\" RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
        message(FATAL_ERROR \"could not write \${entry}\")
    endif()
")
