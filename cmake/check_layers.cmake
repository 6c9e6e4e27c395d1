# Checks that every #include "..." under a source tree goes down the layers,
# never up or sideways. Run as: cmake -DSOURCE_DIR=<dir with the layer
# folders> -P check_layers.cmake
#
# Layers, lowest first; a file may include its own layer and any layer of a
# lower rank. Layers of one rank are peers and never include each other.
#   0 platform, com
#   1 base
#   2 host
#   3 hostaccess
#   4 device
#   5 remote, service
#   6 module
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_layers: set SOURCE_DIR to the folder that holds the layers")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(rank_platform 0)
set(rank_com 0)
set(rank_base 1)
set(rank_host 2)
set(rank_hostaccess 3)
set(rank_device 4)
set(rank_remote 5)
set(rank_service 5)
set(rank_module 6)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT files)
set(violations 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT DEFINED rank_${layer})
    message(SEND_ERROR "${file}: folder '${layer}' is not a layer")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]+" target_layer "${target}")
    if(target_layer STREQUAL layer)
      continue()
    endif()
    if(NOT DEFINED rank_${target_layer})
      message(SEND_ERROR "${file}:${number}: includes \"${target}\", which is in no layer")
      math(EXPR violations "${violations} + 1")
    elseif(NOT rank_${target_layer} LESS rank_${layer})
      if(rank_${target_layer} EQUAL rank_${layer})
        set(how "sideways")
      else()
        set(how "up")
      endif()
      message(SEND_ERROR
              "${file}:${number}: ${layer}/ includes \"${target}\", ${how} the layers")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_layers: ${violations} include(s) against the layer order")
endif()
list(LENGTH files count)
message(STATUS "check_layers: ${count} files, every include goes down the layers")
