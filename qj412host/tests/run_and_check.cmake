# Runs qj412-host and checks what it did. Arguments (-D):
#   LAUNCHER   the emulator to run it with, or empty
#   PROGRAM    qj412-host
#   ARGS       its arguments, separated by "|"
#   EXIT_CODE  the exit status expected
#   OUTPUT     a regular expression that the output (stdout and stderr) must match, or empty
#   EXPECTED   a file that standard output must equal byte for byte, or empty
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" arguments "${ARGS}")
set(command ${PROGRAM} ${arguments})
if(LAUNCHER)
  set(command ${LAUNCHER} ${command})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${EXIT_CODE}")
  message(FATAL_ERROR "exit status ${code}, expected ${EXIT_CODE}\n${out}${err}")
endif()
if(OUTPUT AND NOT "${out}${err}" MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match \"${OUTPUT}\":\n${out}${err}")
endif()
if(EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT out STREQUAL expected)
    get_filename_component(name ${EXPECTED} NAME)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.seen "${out}")
    message(FATAL_ERROR "the transcript differs from ${EXPECTED}; this run's is in "
                        "${CMAKE_CURRENT_BINARY_DIR}/${name}.seen")
  endif()
endif()
