# The virtual panel inside qj412-host: HTTP and the live channel from
# websocketpp over standalone asio, JSON from nlohmann-json (all three
# header-only), and the page's files built into the program.

set(QJ412_PANEL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/panel)
set(QJ412_PANEL_PAGE index.html panel.css panel.js)
set(QJ412_PANEL_SOURCES "")
foreach(name IN LISTS QJ412_PANEL_PAGE)
  list(APPEND QJ412_PANEL_SOURCES ${QJ412_PANEL_DIR}/${name})
endforeach()
list(JOIN QJ412_PANEL_PAGE "," QJ412_PANEL_LIST)
set(QJ412_PANEL_EMBEDDED ${CMAKE_CURRENT_BINARY_DIR}/panel_files.cpp)
add_custom_command(
  OUTPUT ${QJ412_PANEL_EMBEDDED}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QJ412_PANEL_EMBEDDED} -DINPUT_DIR=${QJ412_PANEL_DIR}
          -DFILES=${QJ412_PANEL_LIST} -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${QJ412_PANEL_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Building the panel's page into qj412-host"
  VERBATIM)
target_sources(qj412-host PRIVATE panel.cpp panel_server.cpp session_live.cpp ${QJ412_PANEL_EMBEDDED})
# websocketpp on standalone asio and the standard library alone (no Boost;
# the posix flavour of mingw-w64 has the standard threads that websocketpp
# does not expect of it).
target_compile_definitions(qj412-host PRIVATE ASIO_STANDALONE ASIO_NO_TYPEID _WEBSOCKETPP_CPP11_STL_
                           _WEBSOCKETPP_CPP11_THREAD_)
# websocketpp 0.8 names its constructors with template arguments, which C++20
# no longer allows: the one file that includes it is C++17.
set(QJ412_PANEL_SERVER_OPTIONS -std=c++17)
if(QJ412_SANITIZE MATCHES "thread" AND NOT WIN32)
  # asio fences its handler queues with atomic_thread_fence, which the thread
  # sanitizer does not model; GCC says so for every use.
  list(APPEND QJ412_PANEL_SERVER_OPTIONS -Wno-tsan)
endif()
set_source_files_properties(panel_server.cpp PROPERTIES COMPILE_OPTIONS "${QJ412_PANEL_SERVER_OPTIONS}")

find_path(QJ412_WEBSOCKETPP_INCLUDE websocketpp/server.hpp PATHS /usr/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(QJ412_ASIO_INCLUDE asio.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(QJ412_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(WIN32)
  # As with CLI11: a folder of links to these libraries only, so that no other
  # Linux header enters the cross build.
  set(QJ412_PANEL_ONLY ${CMAKE_BINARY_DIR}/panel-include)
  file(MAKE_DIRECTORY ${QJ412_PANEL_ONLY})
  foreach(entry websocketpp/websocketpp asio/asio asio/asio.hpp json/nlohmann)
    string(REPLACE "/" ";" parts ${entry})
    list(GET parts 0 library)
    list(GET parts 1 name)
    if(library STREQUAL "websocketpp")
      set(from ${QJ412_WEBSOCKETPP_INCLUDE})
    elseif(library STREQUAL "asio")
      set(from ${QJ412_ASIO_INCLUDE})
    else()
      set(from ${QJ412_JSON_INCLUDE})
    endif()
    if(NOT EXISTS ${QJ412_PANEL_ONLY}/${name})
      file(CREATE_LINK ${from}/${name} ${QJ412_PANEL_ONLY}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(qj412-host SYSTEM PRIVATE ${QJ412_PANEL_ONLY})
  # Windows 7 and later; asio's sockets.
  target_compile_definitions(qj412-host PRIVATE _WIN32_WINNT=0x0601)
  target_link_libraries(qj412-host PRIVATE ws2_32 mswsock)
else()
  target_include_directories(qj412-host SYSTEM PRIVATE ${QJ412_WEBSOCKETPP_INCLUDE}
                             ${QJ412_ASIO_INCLUDE} ${QJ412_JSON_INCLUDE})
endif()
