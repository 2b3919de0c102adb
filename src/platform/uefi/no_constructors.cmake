# Fails when an object of the UEFI build carries static constructors: gnu-efi's
# linker script leaves .init_array out, so they would silently never run.
# cmake -DREADELF=... -DOBJECTS="a.o|b.o" -P no_constructors.cmake
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${READELF} -SW ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf failed on ${object}")
  endif()
  if(sections MATCHES "\\.(init_array|ctors)")
    message(FATAL_ERROR "${object} has a static constructor, which vudarido.efi would never run; "
                        "initialise that object with constants instead")
  endif()
endforeach()
