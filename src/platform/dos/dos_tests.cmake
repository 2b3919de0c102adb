# Tests of the DOS build (label dos): the pure parts of its platform layer on
# the host, and VUDARIDO.EXE in DOSBox, Bochs and QEMU against the Linux build
# (77, skipped: the emulator or VUDARIDO.EXE is missing).
target_sources(vudarido_tests PRIVATE tests/dos_platform_test.cpp src/platform/dos/dos_clock.cpp
                                      src/platform/dos/dos_names.cpp)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME dos.dosbox
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_dos.py dosbox
                   --exe ${VUDARIDO_DOS_EXE} --linux $<TARGET_FILE:vudarido>
                   --work ${CMAKE_CURRENT_BINARY_DIR}/dos-dosbox)
  set_tests_properties(dos.dosbox PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 300)
  # Bochs enforces real mode's segment limits (DOSBox and QEMU do not): the
  # big-buffer cases there, under the small DOS of e2e/minidos.
  add_test(NAME dos.bochs
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_dos.py bochs
                   --exe ${VUDARIDO_DOS_EXE} --boot ${VUDARIDO_DOS_BOOT} --linux $<TARGET_FILE:vudarido>
                   --work ${CMAKE_CURRENT_BINARY_DIR}/dos-bochs)
  set_tests_properties(dos.bochs PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The same small DOS in QEMU, with its emulated BMC behind the KCS ports.
  add_test(NAME dos.qemu
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_dos.py qemu
                   --exe ${VUDARIDO_DOS_EXE} --boot ${VUDARIDO_DOS_BOOT} --linux $<TARGET_FILE:vudarido>
                   --work ${CMAKE_CURRENT_BINARY_DIR}/dos-qemu)
  set_tests_properties(dos.qemu PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
# The code segment keeps 2 KB of room for the next change: below that, this
# fails and names the map that says what takes the segment.
if(DEFINED dos_probe_result AND dos_probe_result EQUAL 0)
  add_test(NAME dos.segment_room
           COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_CURRENT_BINARY_DIR}/dos/VUDARIDO.map -DLEAST=2048
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/dos/segment_room.cmake)
  set_tests_properties(dos.segment_room PROPERTIES LABELS dos)
endif()
