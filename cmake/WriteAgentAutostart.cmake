# Writes the background agent's autostart entry for the agent at AGENT into
# OUTPUT (cmake -DAGENT=... -DOUTPUT=... -P WriteAgentAutostart.cmake), only
# when its content changes. The Exec path is quoted by the desktop entry rules:
# inside double quotes " ` $ and \ take a backslash, a % is written %%, and
# the key file's own escaping then doubles every backslash.
set(quoted "${AGENT}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(content "[Desktop Entry]
Type=Application
Name=Tovrin Background Intelligence
Exec=\"${quoted}\"
NoDisplay=true
X-Tovrin-Label=${LABEL}
")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
