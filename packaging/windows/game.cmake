# The game for 64-bit Windows, cross-built with mingw-w64 (packaging/windows/toolchain-mingw64.cmake)
# against the static libraries scripts/windows-deps.sh builds. The data files are not made
# here: they are the native asset tool's output, copied in by scripts/build-windows.sh.

set(PLUMQUIST_DEPS_PREFIX "" CACHE PATH "where scripts/windows-deps.sh installed Allegro and DUMB")
if(NOT EXISTS ${PLUMQUIST_DEPS_PREFIX}/include/allegro.h)
  message(FATAL_ERROR "PLUMQUIST_DEPS_PREFIX must name the prefix scripts/windows-deps.sh fills")
endif()

# Allegro writes no pkg-config files on Windows: the libraries are named here, in link order.
set(PLUMQUIST_DEP_LIBS)
foreach(lib aldmb dumb alleggl alleg)
  find_library(PLUMQUIST_LIB_${lib} NAMES ${lib} PATHS ${PLUMQUIST_DEPS_PREFIX}/lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  list(APPEND PLUMQUIST_DEP_LIBS ${PLUMQUIST_LIB_${lib}})
endforeach()
# What the static Allegro and AllegroGL need of Windows itself.
set(PLUMQUIST_WIN_LIBS opengl32 glu32 kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw dxguid winmm dsound)

set(RUN_DIR ${CMAKE_BINARY_DIR}/run)
file(MAKE_DIRECTORY ${RUN_DIR})

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
# The ALSA driver, the POSIX seam and the X11 window are Linux's.
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/alsaout.cpp
  ${CMAKE_SOURCE_DIR}/src/platform_posix.cpp ${CMAKE_SOURCE_DIR}/src/xwindow.cpp)

add_library(plumquist_core STATIC ${CORE_SOURCES})
target_include_directories(plumquist_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# As system headers: their old C warnings are upstream's.
target_include_directories(plumquist_core SYSTEM PUBLIC ${PLUMQUIST_DEPS_PREFIX}/include)
# ALLEGRO_STATICLINK: the headers must not declare Allegro's functions as DLL imports.
target_compile_definitions(plumquist_core PUBLIC ALLEGRO_STATICLINK)
target_compile_options(plumquist_core PRIVATE ${PLUMQUIST_WARNINGS})
# mingw's <GL/gl.h> brings in <windows.h>, whose BITMAP would take the name of Allegro's
# when a source includes it first. AllegroGL's header includes <windows.h> the way Allegro
# wants it (its BITMAP renamed): it goes ahead of everything, here only. NOMINMAX keeps
# <windows.h> from defining min and max as macros over std::min and std::max.
target_compile_options(plumquist_core PUBLIC -include alleggl.h)
# The C library's printf family in its C99 form (%zu and the like), as on Linux.
target_compile_definitions(plumquist_core PUBLIC NOMINMAX __USE_MINGW_ANSI_STDIO=1)
target_link_libraries(plumquist_core PUBLIC ${PLUMQUIST_DEP_LIBS} ${PLUMQUIST_WIN_LIBS})
# The C and C++ runtimes and winpthread go inside the .exe, so it needs no DLL beside it.
target_link_options(plumquist_core INTERFACE -static -static-libgcc -static-libstdc++)

add_library(plumquist_loop STATIC ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_compile_definitions(plumquist_loop PRIVATE PLUMQUIST_NO_ENTRY)
target_compile_options(plumquist_loop PRIVATE ${PLUMQUIST_WARNINGS})
target_link_libraries(plumquist_loop PUBLIC plumquist_core)

# A GUI program: no console window opens beside the game's.
add_executable(plumquist WIN32 ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_compile_options(plumquist PRIVATE ${PLUMQUIST_WARNINGS})
target_link_libraries(plumquist PRIVATE plumquist_core)
set_target_properties(plumquist PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RUN_DIR})

option(PLUMQUIST_WINDOWS_TESTS "Also cross-build the portable test programs (run under Wine)" OFF)
if(PLUMQUIST_WINDOWS_TESTS)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/tests/windows.cmake)
endif()
