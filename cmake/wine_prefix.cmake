# The Wine session that the Windows tests run in, in a prefix of the build
# folder. Run as: cmake -DACTION=start|stop -DWINEPREFIX=<dir>
# -DWINEBOOT=<wineboot> -DWINESERVER=<wineserver> -P wine_prefix.cmake
#
# start: creates the prefix once, then starts its wineserver and Wine's
#   services for the whole run, detached from this process's output: a Wine
#   process started by a test would otherwise start them itself and hand them
#   the test's output, and CTest would wait for them to exit after each test.
# stop: ends that wineserver and everything running in the prefix, and waits
#   until it has exited.
cmake_minimum_required(VERSION 3.25)

foreach(variable ACTION WINEPREFIX WINEBOOT WINESERVER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "wine_prefix: set ${variable}")
  endif()
endforeach()

set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
# No Mono or Gecko: the tests need neither, and their installers would wait
# for an answer.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# Runs a Wine program with no terminal and no pipe to this process.
function(run_detached)
  execute_process(COMMAND ${ARGN} INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE result)
  set(result ${result} PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "start")
  if(NOT EXISTS "${WINEPREFIX}/system.reg")
    message(STATUS "wine_prefix: creating ${WINEPREFIX}")
    run_detached("${WINEBOOT}" -i)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "wine_prefix: wineboot -i failed (${result})")
    endif()
    run_detached("${WINESERVER}" -w)
    if(NOT EXISTS "${WINEPREFIX}/system.reg")
      message(FATAL_ERROR "wine_prefix: ${WINEPREFIX} has no registry after wineboot")
    endif()
  endif()
  # The server stays for the run, and ends by itself a minute after the last
  # test's process should the stop step never come.
  run_detached("${WINESERVER}" -p60)
  run_detached("${WINEBOOT}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine_prefix: wineboot failed (${result})")
  endif()
  message(STATUS "wine_prefix: ${WINEPREFIX} is running")
elseif(ACTION STREQUAL "stop")
  run_detached("${WINESERVER}" -k)
  run_detached("${WINESERVER}" -w)
  message(STATUS "wine_prefix: ${WINEPREFIX} has stopped")
else()
  message(FATAL_ERROR "wine_prefix: ACTION is start or stop, not '${ACTION}'")
endif()
