# The test programs that also run on Windows, cross-built and run under Wine by CTest
# (CMAKE_CROSSCOMPILING_EMULATOR). Only suites that need nothing Linux's own: the rest
# draw through an X11 OpenGL context (tests/support/testgl), make FIFOs or links, read
# /proc, drive ALSA, or run the game as a script.
set(PLUMQUIST_WINDOWS_SUITES
  test_platform        # the seam itself: binary reads, whole writes, non-ASCII profile
  test_assets_images   # the picture checks and decoders
  test_monster
  test_puzgrid_refill
  test_puzgrid_rotate
  test_puzgrid_soak
)

# The native build the data files come from (its asset tool also leaves its contact sheet
# there, which the picture tests look at).
set(PLUMQUIST_NATIVE_BUILD_DIR "${CMAKE_SOURCE_DIR}/build" CACHE PATH "the native build folder")

# GoogleTest itself (its targets GTest::gtest and GTest::gtest_main), cross-built from the
# source Debian's googletest package installs.
set(PLUMQUIST_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLUMQUIST_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(plumquist_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/support/testkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/testrand.cpp)
target_include_directories(plumquist_testsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_compile_options(plumquist_testsupport PRIVATE ${PLUMQUIST_WARNINGS})
target_link_libraries(plumquist_testsupport PUBLIC plumquist_loop plumquist_core GTest::gtest)

include(${CMAKE_CURRENT_LIST_DIR}/test_program.cmake)
# One CTest test per program, each running all its cases in one process: under Wine every
# process start costs about half a second, which one test per case paid sixty-eight times.
# A failing case is named in the program's own output.
foreach(name ${PLUMQUIST_WINDOWS_SUITES})
  plumquist_test_program(${name} ${PLUMQUIST_NATIVE_BUILD_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${RUN_DIR} TIMEOUT 900)
endforeach()

# Windows only: the save ended by TerminateProcess, a few hundred times. Its own main, which
# also runs the saving child.
add_executable(test_save_killed ${CMAKE_CURRENT_LIST_DIR}/windows/test_save_killed.cpp)
target_compile_options(test_save_killed PRIVATE ${PLUMQUIST_WARNINGS})
target_link_libraries(test_save_killed PRIVATE plumquist_core GTest::gtest)
# Allegro's header renames main for its own entry wrapper; this main is a plain one.
target_compile_definitions(test_save_killed PRIVATE ALLEGRO_NO_MAGIC_MAIN)
add_test(NAME test_save_killed COMMAND test_save_killed)
set_tests_properties(test_save_killed PROPERTIES TIMEOUT 900)

# The smoke run's close button (tests/windows/wine_smoke.sh).
enable_language(C)
add_executable(close_window ${CMAKE_CURRENT_LIST_DIR}/windows/close_window.c)
target_compile_options(close_window PRIVATE ${PLUMQUIST_WARNINGS})
target_link_options(close_window PRIVATE -static)
