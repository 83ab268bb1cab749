# Helpers that turn the folder layout into targets, so adding a source or a test file
# needs no edit of the build files.

# A static library of every .cpp in a folder and its subfolders, except the programs'
# *_main.cpp and tests.
function(kv_folder_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_main|_test)\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    # Ninja's automoc step only watches the files it scanned last time; make it rerun
    # when the globbed list brings a new file.
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    set_target_properties(${name} PROPERTIES AUTOMOC ON
                          AUTOGEN_TARGET_DEPENDS "${sources};${headers}")
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# A program, once its main file exists.
function(kv_program name main)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${main})
    add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
    target_link_libraries(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# The QApplication main of the widget tests, compiled once for all of them: each widget test
# gets an X server, runtime folder and mount namespace of its own (tests/own_session.h).
function(kv_gui_test_main)
  if(NOT TARGET kv_gui_test_main)
    add_library(kv_gui_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/gui_test_main.cpp)
    target_link_libraries(kv_gui_test_main PUBLIC kv_test_helpers GTest::gtest Qt6::Widgets)
  endif()
endfunction()

# What every test program links and includes; the precompiled headers' target takes the same,
# so that its compile flags are the test programs' own.
set(KV_TEST_LINKS kv_test_helpers kv_fixtures kv_app kv_converter GTest::gtest GTest::gmock
    Qt6::Test Qt6::DBus PkgConfig::XCB)

# The helpers the test programs share (every .cpp under tests/ but the tests, the fixtures'
# library and the mains), compiled once for all of them.
function(kv_test_helpers)
  if(TARGET kv_test_helpers)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_main)\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/tests/fixtures/")
  if(sources)
    add_library(kv_test_helpers STATIC ${sources})
    kv_moc_if_needed(kv_test_helpers ${sources})
    target_link_libraries(kv_test_helpers PUBLIC kv_fixtures kv_app kv_converter GTest::gtest
                          GTest::gmock Qt6::Test Qt6::DBus PkgConfig::XCB)
    target_include_directories(kv_test_helpers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  else()
    add_library(kv_test_helpers INTERFACE)
    target_include_directories(kv_test_helpers INTERFACE ${CMAKE_SOURCE_DIR}/tests)
  endif()
endfunction()

# moc on a target only when one of its files declares a meta-object (Q_OBJECT and its kin)
# or includes a moc output; a header is looked at when a source of the same name is given.
function(kv_moc_if_needed target)
  foreach(src ${ARGN})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(stem ${src} NAME_WE)
    foreach(file ${src} ${dir}/${stem}.h)
      if(EXISTS ${file})
        file(STRINGS ${file} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include .*moc")
        if(meta)
          set_target_properties(${target} PROPERTIES AUTOMOC ON)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The headers most test programs include (gtest, Qt's modules, the standard library), parsed
# once into a precompiled header the test programs reuse. The project's own headers stay out:
# a change to one of them then rebuilds only the tests that include it.
function(kv_test_pch)
  if(TARGET kv_test_pch)
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/kv_test_pch.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(kv_test_pch EXCLUDE_FROM_ALL ${main})
  target_link_libraries(kv_test_pch PRIVATE kv_gui_test_main ${KV_TEST_LINKS})
  # Qt's headers come with every test now, also those that name a variable "slots" or
  # "signals": the test programs use Qt's Q_SIGNALS and Q_EMIT spellings.
  target_compile_definitions(kv_test_pch PRIVATE QT_NO_KEYWORDS)
  target_precompile_headers(kv_test_pch PRIVATE
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <functional> <map> <memory> <optional> <random> <set> <string> <thread> <vector>
    <gtest/gtest.h> <gmock/gmock.h> <QtCore> <QtGui> <QtWidgets> <QtTest> <xcb/xcb.h>)
endfunction()

# One GoogleTest program per tests/<folder>/**/*_test.cpp, one CTest entry each.
# Files named *_gui_test.cpp get a main that makes a QApplication (they run under Xvfb).
function(kv_folder_tests folder)
  kv_gui_test_main()
  kv_test_helpers()
  kv_test_pch()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    if(name MATCHES "_gui_test$")
      add_executable(${name} ${src})
      target_link_libraries(${name} PRIVATE kv_gui_test_main)
      set(leaks 0)
    else()
      add_executable(${name} ${src})
      target_link_libraries(${name} PRIVATE GTest::gtest_main)
      set(leaks 1)
    endif()
    target_link_libraries(${name} PRIVATE ${KV_TEST_LINKS})
    target_precompile_headers(${name} REUSE_FROM kv_test_pch)
    target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
    kv_moc_if_needed(${name} ${src})
    if(TARGET kv_fault_disk)
      add_dependencies(${name} kv_fault_disk)
    endif()
    # A test says how it must run in lines of its own source:
    #   "// ctest: realtime" measures real time (pacing, sound against picture, stop and answer
    #   times): it gets the label realtime, and tools/test.sh runs those after the others, one
    #   at a time. A journey that only checks what the player shows has no mark: it runs beside
    #   the others, each widget test in a session of its own (tests/own_session.h);
    #   "// ctest: serial" needs the screen or the keyboard focus to itself (RUN_SERIAL);
    #   "// ctest: webengine" runs the web engine, whose own library trips the sanitizer's
    #   new/delete type check when a page is torn down: that check is off for it.
    file(STRINGS ${src} run_marks REGEX "^// ctest: (realtime|serial|webengine)$")
    set(asan "detect_leaks=${leaks}:abort_on_error=0")
    if(run_marks MATCHES "webengine")
      string(APPEND asan ":new_delete_type_mismatch=0")
    endif()
    # The tests' X server has no session bus. Without its address libdbus, which SDL's sound
    # start calls, forks to launch one; under the address sanitizer that fork can hang before
    # its exec, and the worker that started the sound with it.
    add_test(NAME ${folder}.${name} COMMAND ${name})
    set_tests_properties(${folder}.${name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:;SDL_AUDIODRIVER=dummy;QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=${asan};UBSAN_OPTIONS=print_stacktrace=1;QTWEBENGINE_DISABLE_SANDBOX=1"
      TIMEOUT 600)
    if(run_marks MATCHES "realtime")
      set_tests_properties(${folder}.${name} PROPERTIES LABELS realtime RUN_SERIAL TRUE)
    elseif(run_marks MATCHES "serial")
      set_tests_properties(${folder}.${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

find_package(GTest REQUIRED)
