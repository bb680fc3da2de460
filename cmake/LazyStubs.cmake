# Script mode of LazyLibraries.cmake.
#   MODE=generate: writes OUTPUT, a C source with a stub for every function that LIBRARIES export
#                  (each library's own default version), numbered in one table.
#   MODE=check:    fails when PROGRAM still names one of LIBRARIES among the libraries it needs.

function(soname_of library result)
  execute_process(COMMAND ${OBJDUMP} -p ${library} OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
  if(NOT header MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "${library} names no SONAME")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "check")
  execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
  foreach(library IN LISTS LIBRARIES)
    soname_of(${library} soname)
    string(FIND "${header}" "NEEDED               ${soname}\n" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${PROGRAM} still loads ${soname} at start: it refers to data of the library "
        "or a function the stubs lack (nm -u on the program shows which).")
    endif()
  endforeach()
  return()
endif()

set(library_names "")
set(library_offsets "")
set(library_offset 0)
set(symbol_offset 0)
set(count 0)
set(library_index 0)
# The tables grow to megabytes, and CMake copies a whole variable whenever it is appended to: the
# entries are gathered a few hundred at a time and only then added to the tables.
set(tables symbol_names symbol_offsets symbol_libraries stubs)
foreach(table IN LISTS tables)
  set(${table} "")
  set(${table}_batch "")
endforeach()
macro(add_batches)
  foreach(table IN LISTS tables)
    string(APPEND ${table} "${${table}_batch}")
    set(${table}_batch "")
  endforeach()
endmacro()
foreach(library IN LISTS LIBRARIES)
  soname_of(${library} soname)
  string(APPEND library_names "    \"${soname}\\0\"\n")
  string(APPEND library_offsets "${library_offset}, ")
  string(LENGTH "${soname}" length)
  math(EXPR library_offset "${library_offset} + ${length} + 1")

  execute_process(COMMAND ${NM} -D --defined-only ${library} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Functions only (T, or i for one chosen by the library at load time); a name with a single @
    # is an older version kept for old programs, which a new link never binds to.
    if(NOT line MATCHES "^[0-9a-f]+ [Ti] ([A-Za-z0-9_.$]+)(@@[^ ]+)?$")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # A library later in the list may export a function again from one it depends on.
    if(DEFINED seen_${name})
      continue()
    endif()
    set(seen_${name} 1)
    string(APPEND symbol_names_batch "    \"${name}\\0\"\n")
    string(APPEND symbol_offsets_batch "${symbol_offset}, ")
    string(APPEND symbol_libraries_batch "${library_index}, ")
    string(LENGTH "${name}" length)
    math(EXPR symbol_offset "${symbol_offset} + ${length} + 1")
    math(EXPR slot "${count} * 8")
    string(APPEND stubs_batch
      "    \".globl ${name}\\n.hidden ${name}\\n.type ${name}, @function\\n${name}:\\n\"\n"
      "    \"    movq pelmot_lazy_slots+${slot}(%rip), %r11\\n    testq %r11, %r11\\n    jz 1f\\n    jmp *%r11\\n\"\n"
      "    \"1:  movl $${count}, %r11d\\n    jmp pelmot_lazy_bind\\n.size ${name}, . - ${name}\\n\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR batched "${count} % 256")
    if(batched EQUAL 0)
      add_batches()
    endif()
  endforeach()
  math(EXPR library_index "${library_index} + 1")
endforeach()
add_batches()

file(WRITE ${OUTPUT} "// Written by cmake/LazyStubs.cmake from the libraries' exported functions.
#define PELMOT_HIDDEN __attribute__((visibility(\"hidden\")))

PELMOT_HIDDEN const char pelmot_lazy_library_names[] =
${library_names};
PELMOT_HIDDEN const unsigned pelmot_lazy_library_offsets[] = {${library_offsets}};
PELMOT_HIDDEN void* pelmot_lazy_library_handles[${library_index}];
PELMOT_HIDDEN const char pelmot_lazy_symbol_names[] =
${symbol_names};
PELMOT_HIDDEN const unsigned pelmot_lazy_symbol_offsets[] = {${symbol_offsets}};
PELMOT_HIDDEN const unsigned short pelmot_lazy_symbol_libraries[] = {${symbol_libraries}};
PELMOT_HIDDEN void* pelmot_lazy_slots[${count}];

__asm__(
    \".text\\n\"
${stubs});
")
