# Libraries that one feature alone needs (the video codecs, the face model, speech recognition) cost
# a start of the program most of its time if the loader maps them all before main(): they bring a
# hundred more libraries with them. A program given them here loads each one the first time it
# calls into it instead.
#
# How: the program is linked against a stub of every function the library exports; a stub jumps
# through a slot that the first call fills with dlopen() and dlsym(). With --as-needed the linker
# then finds no reference left for the library itself and leaves it out of the program's needs. A
# reference to a library's data cannot be stubbed; the build fails when one keeps a library
# loaded at start, so the saving never vanishes unnoticed.
#
# The stubs are x86-64 code; elsewhere the program links its libraries as before.

set(PELMOT_LAZY_DIR ${CMAKE_CURRENT_LIST_DIR})

function(pelmot_load_lazily target)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  set(libraries)
  foreach(name IN LISTS ARGN)
    find_library(PELMOT_LAZY_LIBRARY_${name} ${name} REQUIRED)
    list(APPEND libraries ${PELMOT_LAZY_LIBRARY_${name}})
  endforeach()
  set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${target}LazyStubs.c)
  add_custom_command(OUTPUT ${stubs}
    COMMAND ${CMAKE_COMMAND} -DMODE=generate "-DLIBRARIES=${libraries}" -DOUTPUT=${stubs}
      -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PELMOT_LAZY_DIR}/LazyStubs.cmake
    DEPENDS ${PELMOT_LAZY_DIR}/LazyStubs.cmake ${libraries}
    COMMENT "Stubs that load ${ARGN} on first use"
    VERBATIM)
  target_sources(${target} PRIVATE ${stubs} ${PELMOT_LAZY_DIR}/LazyBinding.c)
  set_source_files_properties(${stubs} ${PELMOT_LAZY_DIR}/LazyBinding.c PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  # Also drops the other libraries that the program's own code never calls.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODE=check "-DLIBRARIES=${libraries}" -DPROGRAM=$<TARGET_FILE:${target}>
      -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PELMOT_LAZY_DIR}/LazyStubs.cmake
    VERBATIM)
endfunction()
