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
    set_target_properties(${name} PROPERTIES AUTOGEN_TARGET_DEPENDS "${sources};${headers}")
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

# The QApplication main of the widget tests, compiled once for all of them.
function(kv_gui_test_main)
  if(NOT TARGET kv_gui_test_main)
    add_library(kv_gui_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/gui_test_main.cpp)
    target_link_libraries(kv_gui_test_main PUBLIC GTest::gtest Qt6::Widgets)
  endif()
endfunction()

# One GoogleTest program per tests/<folder>/**/*_test.cpp, one CTest entry each.
# Files named *_gui_test.cpp get a main that makes a QApplication (they run under Xvfb).
function(kv_folder_tests folder)
  kv_gui_test_main()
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
    target_link_libraries(${name} PRIVATE kv_fixtures kv_app kv_converter
                          GTest::gtest GTest::gmock Qt6::Test Qt6::DBus PkgConfig::XCB)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    if(TARGET kv_fault_disk)
      add_dependencies(${name} kv_fault_disk)
    endif()
    # A test says how it must run in lines of its own source:
    #   "// ctest: realtime" measures real time (pacing, sound, stop times, journeys): it gets
    #   the label realtime, and tools/test.sh runs those after the others, one at a time;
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
