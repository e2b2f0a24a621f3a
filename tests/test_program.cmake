# One GoogleTest program made of tests/NAME.cpp, as both the native suite and the Windows
# suite build it: the scratch-home set-up linked in, the folders it reads compiled in
# (BUILD_DIR is the native build, where the data files and the asset tool's sheet are), and
# a line "// WRAP: sym1 sym2" in the source routing those library calls through __wrap_sym
# in the test (linker --wrap).
function(plumquist_test_program name build_dir)
  set(src ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.cpp)
  add_executable(${name} ${src} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/envinit/testenv.cpp)
  target_compile_definitions(${name} PRIVATE
    PLUMQUIST_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}"
    PLUMQUIST_RUN_DIR_DEFAULT="${RUN_DIR}"
    PLUMQUIST_BUILD_DIR_DEFAULT="${build_dir}")
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE plumquist_testsupport GTest::gtest_main)
  file(STRINGS ${src} wrap_lines REGEX "^// WRAP:")
  foreach(line ${wrap_lines})
    string(REGEX REPLACE "^// WRAP:[ ]*" "" syms "${line}")
    separate_arguments(syms)
    foreach(sym ${syms})
      target_link_options(${name} PRIVATE "-Wl,--wrap=${sym}")
    endforeach()
  endforeach()
endfunction()
