# VUDARIDO.EXE, the MS-DOS build, when g++ can make real-mode code (-m16 with
# the 32-bit headers of gcc-multilib): a project of its own in build/dos
# (src/platform/dos/CMakeLists.txt), so that its freestanding flags never reach
# this build. Left out of the sanitizer build.
set(VUDARIDO_DOS_EXE ${CMAKE_CURRENT_BINARY_DIR}/dos/VUDARIDO.EXE)
set(VUDARIDO_DOS_BOOT ${CMAKE_CURRENT_BINARY_DIR}/dos/MINIDOS.BIN)
set(dos_probe ${CMAKE_CURRENT_BINARY_DIR}/dos_probe.o)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86"
   AND NOT VUDARIDO_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -c -x c++ -include stdint.h -o ${dos_probe}
                          /dev/null
                  RESULT_VARIABLE dos_probe_result OUTPUT_QUIET ERROR_QUIET)
endif()
if(DEFINED dos_probe_result AND dos_probe_result EQUAL 0)
  vudarido_preos_build(dos)
else()
  message(STATUS "dos: VUDARIDO.EXE is left out (the sanitizer build, or no g++ -m16: "
                 "gcc-multilib and g++-multilib)")
endif()
