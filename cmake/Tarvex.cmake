# Helpers shared by the folders' CMakeLists.

# tarvex_support_program(TARGET): a target that is not the product (a test program or the library only tests
# link, a benchmark, a picture tool) compiles its own sources with line tables only: back traces and sanitizer
# reports still name files and lines, and full debug information would cost some 40 % more compile time for
# the largest part of the tree. The product's libraries, and with them all the code under test, keep the build
# type's flags.
function(tarvex_support_program name)
  target_compile_options(${name} PRIVATE ${TARVEX_SUPPORT_PROGRAM_OPTIONS})
endfunction()

# tarvex_pch(TARGET HEADERS...): precompiled headers, for builds without batches only. A batch parses its
# headers once anyway, and each precompiled header costs a compile and some 200 MB of its own.
function(tarvex_pch name)
  if(NOT TARVEX_UNITY)
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# tarvex_library(NAME SOURCES ... DEPS ...): one engine library per folder, headers found from the root.
function(tarvex_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
endfunction()

# tarvex_tests(NAME SOURCES ... DEPS ... LABELS ...): the folder's one test program, registered with CTest.
function(tarvex_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  # A folder whose first tests are still being written must not stop the whole tree from configuring.
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tarvex_support_program(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock tarvex_test_main)
  target_compile_definitions(${name} PRIVATE TARVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${A_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

# tarvex_qt_library(NAME SOURCES ... DEPS ...): a workbench library. Only these targets and the program link
# Qt; an engine library never lists them.
function(tarvex_qt_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Qt6::Widgets Qt6::Svg Threads::Threads)
  tarvex_pch(${name} <QtWidgets/QWidget> <QtGui/QPainter> <string> <vector>)
endfunction()

# tarvex_gui_tests(NAME SOURCES ... DEPS ...): a workbench test program, run on the offscreen platform
# under a QApplication (label gui).
function(tarvex_gui_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tarvex_support_program(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_DEPS} platform_qt_testing Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE TARVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  tarvex_pch(${name} <QtWidgets/QWidget> <QtGui/QPainter> <gtest/gtest.h>)
  gtest_discover_tests(${name}
    PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarvex_unity_skip(FILES...): sources of this folder that compile on their own in a unity build, because
# their file-local names collide with a neighbour's.
function(tarvex_unity_skip)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# tarvex_gl_tests(NAME SOURCES ... DEPS ...): a workbench test program that draws with OpenGL for real: each
# test starts a display server of its own (Xvfb) where Mesa renders in software, so it needs no screen.
function(tarvex_gl_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tarvex_support_program(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_DEPS} platform_qt_testing Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE TARVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  tarvex_pch(${name} <QtWidgets/QWidget> <QtGui/QPainter> <gtest/gtest.h>)
  if(TARVEX_CHECKED)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;ASAN_OPTIONS=${TARVEX_GL_ASAN_OPTIONS}")
  endif()
  # One variable only: a list here would be split into further properties. The test main picks the platform.
  gtest_discover_tests(${name}
    PROPERTIES LABELS gui ENVIRONMENT "TARVEX_TEST_XVFB=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
