# Unity builds (QJ412_UNITY): each target after the module's layers compiles
# its sources as one unit, which parses the headers they share (GoogleTest,
# the simulated host, the layers' interfaces) once and emits their inline
# functions once. Included from the top-level CMakeLists.txt after every
# target is defined. A source whose unnamed namespace defines a name that
# another source of its target defines too fails such a build with
# "redefinition of ...": the name goes into a header both include or, in a
# test, the file's helpers into a namespace named after the file.

# The bench is built as usual where its figures count, natively and for
# Windows: they are those of the build a user runs. Under a sanitizer it
# only has to run.
if(NOT QJ412_SANITIZE)
  set_target_properties(qj412_host_bench PROPERTIES UNITY_BUILD OFF)
endif()

# A test that defines, in its unnamed namespace, types that a template of a
# header specialises for: GCC warns about such a type's linkage when the
# source is included into a unit, so it is compiled on its own.
if(QJ412_TESTS)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/com/com_object_test.cpp
                              DIRECTORY ${PROJECT_SOURCE_DIR}/tests
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
