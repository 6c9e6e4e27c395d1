# Checks the built module from outside, as a host's loader sees it:
# - it exports InitDll, ExitDll and GetPluginFactory and nothing else, and on
#   Windows ExitDll is InitDll under a second name and the library's own name
#   is qj412_extension.dll;
# - the DLL imports from the Windows system DLLs it has always imported, and
#   nothing else (its C and C++ runtimes are linked in);
# - a build without sanitizers carries no sanitizer runtime.
# Run as: cmake -DMODULE=<file> -DOBJDUMP=<objdump> [-DSANITIZE=<list>]
# -P check_artefact.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable MODULE OBJDUMP)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "check_artefact: set ${variable}")
  endif()
endforeach()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${MODULE}: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

function(objdump option out)
  execute_process(COMMAND "${OBJDUMP}" ${option} "${MODULE}" OUTPUT_VARIABLE text
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "check_artefact: ${OBJDUMP} ${option} ${MODULE} failed")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(expected_exports ExitDll GetPluginFactory InitDll)
objdump(-p headers)

if(MODULE MATCHES "\\.dll$")
  set(expected_imports kernel32.dll msvcrt.dll ole32.dll)
  set(in_names FALSE)
  set(exports "")
  set(imports "")
  foreach(line IN LISTS headers)
    if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
      set(library_name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND imports "${dll}")
    elseif(line MATCHES "^[ \t]*\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] +([0-9a-fA-F]+) Export RVA")
      set(rva_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ([A-Za-z_][A-Za-z0-9_@]*)$")
      list(APPEND exports "${CMAKE_MATCH_2}")
      set(entry_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
    elseif(in_names AND line STREQUAL "")
      set(in_names FALSE)
    endif()
  endforeach()
  if(NOT library_name STREQUAL "qj412_extension.dll")
    fail("the export table names the library '${library_name}', not qj412_extension.dll")
  endif()
  if(DEFINED entry_InitDll AND DEFINED entry_ExitDll AND
     NOT rva_${entry_InitDll} STREQUAL rva_${entry_ExitDll})
    fail("ExitDll (${rva_${entry_ExitDll}}) is not InitDll (${rva_${entry_InitDll}})")
  endif()
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  if(NOT imports STREQUAL expected_imports)
    fail("imports from '${imports}', expected '${expected_imports}'")
  endif()
else()
  objdump(-T symbols)
  set(exports "")
  foreach(line IN LISTS symbols)
    # Defined global symbols: "<address> g <flags> <section>\t<size> <version> <name>".
    if(line MATCHES "^[0-9a-f]+ g" AND NOT line MATCHES "\\*UND\\*" AND
       line MATCHES "([^ \t]+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    endif()
    if(NOT SANITIZE AND line MATCHES "__(asan|ubsan|tsan|lsan)_")
      fail("refers to a sanitizer runtime: ${line}")
    endif()
  endforeach()
  if(NOT SANITIZE)
    foreach(line IN LISTS headers)
      if(line MATCHES "NEEDED +(lib(a|ub|t|l|hwa)san[^ ]*)")
        fail("needs the sanitizer runtime ${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
endif()

list(SORT exports)
if(NOT exports STREQUAL expected_exports)
  fail("exports '${exports}', expected '${expected_exports}'")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "check_artefact: ${failures} fault(s)")
endif()
message(STATUS "check_artefact: ${MODULE}: exports ${exports}")
