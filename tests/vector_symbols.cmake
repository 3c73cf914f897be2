# The objects built with vector flags (src/output/fixed_format/avx2.cpp, avx512.cpp,
# avx512_vbmi2.cpp, src/output/exact_format/avx2.cpp, avx512.cpp) define no global
# symbol but their paths' entries (for fixed_format/ the instantiations for 9 and 5
# decimals, for exact_format/ the one function exact_digits_PATH or
# exact_decimals_PATH):
# an inline function or template of theirs that the linker could take for a
# portable caller's copy would run vector instructions on any processor. Nor
# does any of them hold code that runs before main (a dynamic initialiser).
#
# cmake -DNM=nm "-DOBJECTS=every object of specrow_core" -P vector_symbols.cmake
set(vector_objects "")
foreach(object IN LISTS OBJECTS)
  if(object MATCHES "/(fixed_format/(avx2|avx512|avx512_vbmi2)|exact_format/(avx2|avx512))\\.cpp\\.[a-z]+$")
    list(APPEND vector_objects ${object})
  endif()
endforeach()
list(LENGTH vector_objects found)
if(NOT found EQUAL 5)
  message(FATAL_ERROR "expected the 5 objects of the vector paths among the library's, found ${found}")
endif()

foreach(object IN LISTS vector_objects)
  execute_process(COMMAND ${NM} --defined-only ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCH "(fixed|exact)_format/([a-z0-9_]+)\\.cpp" unused ${object})
  set(formatter ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(formatter STREQUAL "fixed")
    set(entry_pattern "^_Z[0-9]+format_list_${path}ILi[59]EEPc")
    set(static_pattern "^_ZZ[0-9]+format_list_${path}ILi[59]EE")
    set(expected_entries 2)
  else()
    set(entry_pattern "^_Z[0-9]+exact_(digits|decimals)_${path}PK")
    set(static_pattern "^_ZZ[0-9]+exact_(digits|decimals)_${path}PK")
    set(expected_entries 1)
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  set(entries 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z?]) (.+)$")
      continue()
    endif()
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name MATCHES "^_GLOBAL__sub_I|^_GLOBAL__I_")
      message(FATAL_ERROR "${object} runs ${name} before main")
    endif()
    # Lower-case types are local symbols, private to the object, but for
    # u (unique global), v and w (weak).
    if(type MATCHES "^[a-tx-z]$")
      continue()
    endif()
    if(name MATCHES "${entry_pattern}")
      math(EXPR entries "${entries} + 1")
    elseif(name MATCHES "${static_pattern}")
      # A static constant of an entry, which no code but the entry's reads.
    else()
      message(FATAL_ERROR "${object} defines ${type} ${name}, which other objects may link to")
    endif()
  endforeach()
  if(NOT entries EQUAL expected_entries)
    message(FATAL_ERROR "${object} defines ${entries} entries of its path, not ${expected_entries}")
  endif()
  message(STATUS "${formatter}_format/${path}: its ${expected_entries} entries and no other global symbol")
endforeach()
