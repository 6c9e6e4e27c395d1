# Unity builds (QJ412_UNITY): each target after the module's layers compiles
# its sources as one unit, which parses the headers they share (GoogleTest,
# the simulated host, the layers' interfaces) once and emits their inline
# functions once. Included from the top-level CMakeLists.txt after every
# target is defined.

# The bench is built as usual where its figures count, natively and for
# Windows: they are those of the build a user runs. Under a sanitizer it
# only has to run.
if(NOT QJ412_SANITIZE)
  set_target_properties(qj412_host_bench PROPERTIES UNITY_BUILD OFF)
endif()

# Sources that define, in their unnamed namespaces, a name that an earlier
# source of the same target defines too: each is compiled on its own. A new
# source that fails a unity build with "redefinition of ..." goes here.
# (Sources with options of their own, like the websocketpp ones built as
# C++17, are compiled on their own by CMake anyway.)
set(qj412_unity_apart
    tests com/com_object_test.cpp
    tests remote/knob_assignment_test.cpp
    tests remote/qj412_hwremote_pages_test.cpp
    tests remote/qj412_hwremote_wheel_test.cpp
    tests remote/simultaneous_press_test.cpp
    tests remote/step_keys_test.cpp
    qj412host/midi device_steps.cpp
    simhost objects/sim_object_tree.cpp)
while(qj412_unity_apart)
  list(POP_FRONT qj412_unity_apart folder file)
  if(folder STREQUAL "tests" AND NOT QJ412_TESTS)
    continue()
  endif()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/${folder}/${file}
                              DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endwhile()
