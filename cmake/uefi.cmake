# The UEFI build: vudarido.efi, a UEFI shell application for x86_64, from the
# shared sources over src/rt and src/platform/uefi (see its CMakeLists.txt).
# The host's g++ compiles it freestanding; gnu-efi gives the start-up object,
# the linker script and its library.
set(VUDARIDO_PLATFORM uefi)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()
set(GNU_EFI_INCLUDE /usr/include/efi CACHE PATH "gnu-efi headers")
set(GNU_EFI_LIBDIR /usr/lib CACHE PATH "gnu-efi start-up object, linker script and libgnuefi.a")
