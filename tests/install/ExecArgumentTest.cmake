# The program path in a desktop entry's Exec key: quoted, with the characters
# the quoting and the string value give a meaning escaped (cmake -P).
include(${CMAKE_CURRENT_LIST_DIR}/../../data/desktop/DesktopEntry.cmake)

# Pairs of a path and the text the entry holds for it.
set(cases
  "/usr/bin/quillpad"        "\"/usr/bin/quillpad\""
  "/home/a user/bin/q"       "\"/home/a user/bin/q\""
  "/opt/100%/bin/q"          "\"/opt/100%%/bin/q\""
  "/opt/$HOME/q"             "\"/opt/\\\\$HOME/q\""
  "/opt/a`b`/q"              "\"/opt/a\\\\`b\\\\`/q\""
  "/opt/say \"hi\"/q"        "\"/opt/say \\\\\"hi\\\\\"/q\""
  "/opt/back\\slash/q"       "\"/opt/back\\\\\\\\slash/q\"")
set(failures 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} path)
  list(GET cases ${j} expected)
  quill_exec_argument("${path}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${path}: got ${got}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "ok")
endif()
