# The room VUDARIDO.EXE leaves in its 64 KB code segment, from the linker's
# map: printed with the build, and written to SEGMENT_ROOM (one line,
# "code segment room: N bytes", N = 0x10000 less __text_end) for the
# documents to point at instead of a figure that goes stale. With LEAST
# instead (the test dos.segment_room), a room below LEAST bytes fails.
# Inputs: MAP (VUDARIDO.map); SEGMENT_ROOM (the file to write) or LEAST.
if(NOT EXISTS ${MAP})
  message(FATAL_ERROR "${MAP} is missing: build VUDARIDO.EXE first")
endif()
file(STRINGS ${MAP} line REGEX "^ +0x[0-9a-f]+ +__text_end = \\.")
if(NOT line MATCHES "0x([0-9a-f]+)")
  message(FATAL_ERROR "${MAP}: no __text_end")
endif()
math(EXPR room "0x10000 - 0x${CMAKE_MATCH_1}")
set(text "code segment room: ${room} bytes (0x10000 less __text_end, 0x${CMAKE_MATCH_1})")
if(DEFINED LEAST)
  if(room LESS LEAST)
    message(FATAL_ERROR
            "VUDARIDO.EXE ${text}, less than the ${LEAST} bytes it keeps for what comes next. "
            "${MAP} says what takes the segment, function by function: make something smaller, "
            "or leave a feature out of the DOS build (src/builds.h)")
  endif()
  message(STATUS "VUDARIDO.EXE ${text}, at least ${LEAST}")
  return()
endif()
file(WRITE ${SEGMENT_ROOM} "${text}\n")
message(STATUS "VUDARIDO.EXE ${text}")
