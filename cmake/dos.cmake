# The MS-DOS build: VUDARIDO.EXE, a real-mode program, from the shared sources
# over src/rt and src/platform/dos (see its CMakeLists.txt). The host's g++
# makes the 16-bit code (-m16, with the 32-bit headers of gcc-multilib).
set(VUDARIDO_PLATFORM dos)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()
