# Checks every #include "..." of the repository's source trees against their
# layers. Run as:
#   cmake -DREPO=<repository root> [-DTREES=<tree>,...] -P check_layers.cmake
# TREES picks from src, simhost, qj412host, tests and fuzz, and each must be
# there; without it, every one of them that REPO holds is checked. Includes
# with <...> are not checked.
#
# A folder is named as includes write it: src/ is an include root of its own
# ("host/x.h"), the other trees are included from the repository root
# ("simhost/core/x.h", "qj412host/play/x.h", "tests/support/x.h"). Within a
# tree a file may include its own folder and any folder of a lower rank;
# folders of one rank are peers and never include each other.
#
#   rank  src/                simhost/             qj412host/
#   0     platform, com       core                 console, hosting
#   1     base                objects              play
#   2     host                framework, model     midi
#   3     hostaccess          surface              validate, bench, panel
#   4     device              workstation          app
#   5     remote, service     sweep                tests
#   6     module
#
# Across trees:
#   src/        nothing beside its own layers
#   simhost/    src's host/, com/ and platform/
#   qj412host/  src's host/, com/ and platform/ (the module itself only
#               through its exports, loaded at run time); any simhost/ folder
#   tests/, fuzz/  any src/ layer, any simhost/ folder, tests/ and fuzz/ files;
#               a test helper always by its tree ("tests/support/x.h"), never
#               by a name from tests/ or fuzz/ ("support/x.h",
#               "module/contract_helpers.h"), which would pass for a src layer
#               or for no layer at all
# An include with no folder ("x.h") names a file beside the includer; any
# other is in no layer. tests/layers/ (these checks' fixture trees) and
# fuzz/corpus/ are not checked.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED REPO)
  message(FATAL_ERROR "check_layers: set REPO to the repository root")
endif()
get_filename_component(REPO "${REPO}" ABSOLUTE)

set(known_trees src simhost qj412host tests fuzz)

# Each folder as includes name it: its tree and its rank.
function(layers tree)
  set(rank 0)
  foreach(step IN LISTS ARGN)
    string(REPLACE "|" ";" peers "${step}")
    foreach(folder IN LISTS peers)
      if(tree STREQUAL "src")
        set(key ${folder})
      else()
        set(key ${tree}/${folder})
      endif()
      set(tree_${key} ${tree} PARENT_SCOPE)
      set(rank_${key} ${rank} PARENT_SCOPE)
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
endfunction()
layers(src "platform|com" base host hostaccess device "remote|service" module)
layers(simhost core objects "framework|model" surface workstation sweep)
layers(qj412host "console|hosting" play midi "validate|bench|panel" app tests)
set(tree_tests tests)
set(tree_fuzz fuzz)

# What a tree may include of another: whole trees, or single src layers.
set(reach_src "")
set(reach_simhost host com platform)
set(reach_qj412host host com platform simhost)
set(reach_tests src simhost tests fuzz)
set(reach_fuzz ${reach_tests})
set(reason_src "the module is built from its own layers only")
set(reason_simhost "the simulated host builds on host/, com/ and platform/ only")
set(reason_qj412host_src "the bundled host reaches the module only through its exports")
set(reason_qj412host
    "the bundled host is built from the simulated host, host/, com/ and platform/ only")
set(reason_tests "the bundled host's parts are tested in qj412host/tests/")
set(reason_fuzz ${reason_tests})

if(DEFINED TREES)
  string(REPLACE "," ";" TREES "${TREES}")
  foreach(tree IN LISTS TREES)
    if(NOT tree IN_LIST known_trees)
      message(FATAL_ERROR "check_layers: '${tree}' is none of: ${known_trees}")
    endif()
    if(NOT IS_DIRECTORY ${REPO}/${tree})
      message(FATAL_ERROR "check_layers: ${REPO} holds no ${tree}/")
    endif()
  endforeach()
else()
  set(TREES "")
  foreach(tree IN LISTS known_trees)
    if(IS_DIRECTORY ${REPO}/${tree})
      list(APPEND TREES ${tree})
    endif()
  endforeach()
  if(NOT TREES)
    message(FATAL_ERROR "check_layers: ${REPO} holds none of: ${known_trees}")
  endif()
endif()

# The folder that an include path, or a file's path from REPO without its
# tree, names: "host" for src, "simhost/core", "tests".
function(folder_of path out)
  if(path MATCHES "^(simhost|qj412host)/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Empty when <file>, of <folder> in <tree>, may include <target>; otherwise
# what is wrong with it, as reported after "<file>:<line>: ".
function(judge tree folder file target out)
  set(${out} "" PARENT_SCOPE)
  if(NOT target MATCHES "/")
    get_filename_component(dir "${file}" DIRECTORY)
    if(NOT EXISTS ${REPO}/${dir}/${target})
      set(${out} "includes \"${target}\", which is in no layer and not beside it" PARENT_SCOPE)
    endif()
    return()
  endif()
  folder_of("${target}" target_folder)
  set(test_tree tests fuzz)
  if(tree IN_LIST test_tree AND NOT target_folder IN_LIST test_tree)
    foreach(helper_tree IN LISTS test_tree)
      if(EXISTS ${REPO}/${helper_tree}/${target})
        set(fix "write \"${helper_tree}/${target}\"")
        set(${out} "${tree}/ includes the test helper \"${target}\" without its tree: ${fix}"
            PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()
  if(NOT DEFINED tree_${target_folder})
    set(${out} "includes \"${target}\", which is in no layer" PARENT_SCOPE)
    return()
  endif()
  set(target_tree ${tree_${target_folder}})
  if(NOT target_tree STREQUAL tree)
    if(target_tree IN_LIST reach_${tree} OR target_folder IN_LIST reach_${tree})
      return()
    endif()
    if(DEFINED reason_${tree}_${target_tree})
      set(reason "${reason_${tree}_${target_tree}}")
    else()
      set(reason "${reason_${tree}}")
    endif()
    set(${out} "${tree}/ may not include \"${target}\": ${reason}" PARENT_SCOPE)
    return()
  endif()
  if(target_folder STREQUAL folder OR NOT DEFINED rank_${folder}
     OR rank_${target_folder} LESS rank_${folder})
    return()
  endif()
  if(rank_${target_folder} EQUAL rank_${folder})
    set(how "sideways")
  else()
    set(how "up")
  endif()
  set(${out} "${folder}/ includes \"${target}\", ${how} the layers" PARENT_SCOPE)
endfunction()

set(patterns *.h *.hpp *.c *.cpp *.h.in *.cpp.in)
set(violations 0)
set(count 0)
foreach(tree IN LISTS TREES)
  set(globs "")
  foreach(pattern IN LISTS patterns)
    list(APPEND globs ${REPO}/${tree}/${pattern})
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${REPO} ${globs})
  list(FILTER files EXCLUDE REGEX "^(tests/layers|fuzz/corpus)/")
  list(SORT files)
  list(LENGTH files tree_count)
  math(EXPR count "${count} + ${tree_count}")
  foreach(file IN LISTS files)
    if(tree STREQUAL "tests" OR tree STREQUAL "fuzz")
      set(folder ${tree})
    else()
      string(REGEX REPLACE "^src/" "" path "${file}")
      folder_of("${path}" folder)
      if(NOT DEFINED rank_${folder} OR NOT tree_${folder} STREQUAL tree)
        if(NOT folder)
          set(folder ${tree})
        endif()
        message("${file}: folder '${folder}' is not a layer")
        math(EXPR violations "${violations} + 1")
        continue()
      endif()
    endif()
    # One list element a line: the characters that would join or split
    # elements ([ ] ; \) are none that an include's path needs.
    file(READ ${REPO}/${file} text)
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        judge(${tree} ${folder} ${file} "${CMAKE_MATCH_1}" wrong)
        if(wrong)
          message("${file}:${number}: ${wrong}")
          math(EXPR violations "${violations} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_layers: ${violations} include(s) against the layer order")
endif()
list(JOIN TREES "/, " names)
message(STATUS "check_layers: ${count} files in ${names}/, every include goes down the layers")
