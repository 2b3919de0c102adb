# FRU descriptions (--apply, --from) and --repair, Linux only: the reader of
# YAML 1.2 / JSON descriptions over libfyaml (linked statically, as
# libmbedcrypto is), the image builder, the checksum repair; their tests and
# fuzz target.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

find_path(FYAML_INCLUDE_DIR libfyaml.h)
find_library(FYAML_STATIC NAMES libfyaml.a)
if(NOT FYAML_INCLUDE_DIR OR NOT FYAML_STATIC)
  # --apply and --from read YAML with it: .ci/deps.sh installs it.
  message(FATAL_ERROR "libfyaml.a or its header is missing (Debian: libfyaml-dev); "
                      "the FRU descriptions need them")
endif()

add_library(vudarido_descriptions STATIC
  src/fru/description_build.cpp
  src/fru/description_parts.cpp
  src/fru/description_read.cpp
  src/fru/descriptions_run.cpp
  src/fru/fru_repair.cpp)
target_include_directories(vudarido_descriptions PUBLIC src)
target_include_directories(vudarido_descriptions SYSTEM PRIVATE ${FYAML_INCLUDE_DIR})
target_compile_options(vudarido_descriptions PRIVATE -fno-exceptions -fno-rtti)
# It words its refusals and changes through the shared reports and parses
# images with the shared decoder: the two libraries need each other.
target_link_libraries(vudarido_descriptions PUBLIC ${FYAML_STATIC} vudarido_core)
# The shared code's field module and steps reach them in this build
# (builds.h: BUILDS_WITH_DESCRIPTIONS).
target_link_libraries(vudarido_core PUBLIC vudarido_descriptions)

if(VUDARIDO_TESTS)
  # The descriptions and the repair, with the tool's other whole runs.
  target_sources(vudarido_tests PRIVATE tests/description_test.cpp)
endif()

if(VUDARIDO_TESTS)
  # The sample and the fixture images through --json and --from.
  add_test(NAME description_round_trip
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/description_round_trip_test.sh
                   $<TARGET_FILE:vudarido> ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(description_round_trip PROPERTIES SKIP_RETURN_CODE 77)
endif()
