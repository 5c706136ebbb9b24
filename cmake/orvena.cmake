# orvena_expose_headers(target HEADERS...): the target's include path holds links to its own
# headers only, under their folder's name ("shell/run.h"), and it passes them on to whoever links
# it. A library therefore sees its own headers and those of the libraries it links, and an include
# of anything else (a level above it, a peer it does not link) fails to build.
function(orvena_expose_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(inc ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${inc})
  file(MAKE_DIRECTORY ${inc}/${folder})
  foreach(h ${ARGN})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${inc}/${folder}/${h} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${inc})
endfunction()

# orvena_library(name SOURCES ... DEPS ... [HEADERS ...]): a library of one folder (every header of
# the folder unless HEADERS names them), linking only what lies below it.
function(orvena_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(NOT A_HEADERS)
    file(GLOB A_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  orvena_expose_headers(${name} ${A_HEADERS})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# orvena_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(orvena_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # Tests, like the apps, may reach into the whole tree (fixtures, test helpers).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# orvena_qt_test(name SOURCES ... DEPS ...): a test that runs with an offscreen Qt application
# (the platform, the app, the simulator).
function(orvena_qt_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} orvena_test_support)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# orvena_add_subfolders(): every sub-folder with a CMakeLists.txt joins the build (the suite,
# the benchmarks); the search service's folder only when the service is built.
function(orvena_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child STREQUAL "server" AND NOT ORVENA_BUILD_SERVER)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
