# One GoogleTest program made of tests/NAME.cpp, as both the native suite and the Windows
# suite build it: the scratch-home set-up linked in, the folders it reads compiled in
# (BUILD_DIR is the native build, where the data files and the asset tool's sheet are), and
# a line "// WRAP: sym1 sym2" in the source routing those calls through __wrap_sym in the
# test (linker --wrap; tests/wraps.cmake, which also fails the build for a name that routes
# nothing).
#
# The environment set-up is compiled once for all of them, and with it the GoogleTest header
# as a precompiled header that every program reuses: parsing that header took a second and a
# half of each program's compile. Both need the same definitions and options as the programs.
include(${CMAKE_CURRENT_LIST_DIR}/wraps.cmake)

function(plumquist_test_settings target build_dir)
  target_compile_definitions(${target} PRIVATE
    PLUMQUIST_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}"
    PLUMQUIST_RUN_DIR_DEFAULT="${RUN_DIR}"
    PLUMQUIST_BUILD_DIR_DEFAULT="${build_dir}")
  # Line tables only in the default build: full debug information for GoogleTest's templates
  # took a third of each program's compile, and reports and backtraces still give file and
  # line. A Debug build keeps it all.
  target_compile_options(${target} PRIVATE ${PLUMQUIST_WARNINGS} $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_link_libraries(${target} PRIVATE plumquist_testsupport GTest::gtest)
endfunction()

function(plumquist_test_program name build_dir)
  if(NOT TARGET plumquist_testenv)
    add_library(plumquist_testenv OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/envinit/testenv.cpp)
    plumquist_test_settings(plumquist_testenv ${build_dir})
    target_precompile_headers(plumquist_testenv PRIVATE <gtest/gtest.h>)
  endif()
  set(src ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.cpp)
  add_executable(${name} ${src} $<TARGET_OBJECTS:plumquist_testenv>)
  plumquist_test_settings(${name} ${build_dir})
  target_precompile_headers(${name} REUSE_FROM plumquist_testenv)
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  plumquist_link_wraps(${name} ${src})
endfunction()
