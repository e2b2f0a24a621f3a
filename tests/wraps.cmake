# Linker seams: a line "// WRAP: sym1 sym2" in a program's source routes the calls to those
# functions through __wrap_sym1 and __wrap_sym2, defined in the program or in its support code
# (linker --wrap; __real_sym reaches the function itself). The two halves are declared from the
# function's own declaration, extern "C" decltype(sym) __real_sym, __wrap_sym; so a seam whose
# signature no longer matches fails to compile rather than calling with the wrong arguments.
#
# --wrap only redirects an undefined reference: a call from another object file linked into
# the program. Calls inside the file that defines the function, and calls from shared libraries
# (Allegro calling its own rest, say), are never routed. A name nothing linked in calls (one
# misspelt, or a C++ mangled name gone stale when its signature changed) routes nothing and the
# link still succeeds, so after each link this file, run as a script, reads the linker's cross
# reference table and fails the build for a WRAP name that caught no call. On a failure it
# removes the program too, so the next build links and checks it again.
#
# Included: defines plumquist_link_wraps(target source). Run with cmake -P: the check, given
# -DPROGRAM= -DMAP= -DSOURCE= -DSYMBOLS=sym1,sym2.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(PLUMQUIST_WRAPS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

  function(plumquist_link_wraps target src)
    # The lines are read here, so an edited source configures again (a few seconds) before
    # it builds: a WRAP line added or changed since takes effect, and is checked.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} wrap_lines REGEX "^// WRAP:")
    set(syms)
    foreach(line ${wrap_lines})
      string(REGEX REPLACE "^// WRAP:[ ]*" "" names "${line}")
      separate_arguments(names)
      list(APPEND syms ${names})
    endforeach()
    if(NOT syms)
      return()
    endif()
    foreach(sym ${syms})
      if(NOT sym MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "${src}: WRAP names \"${sym}\", which is not a symbol name")
      endif()
      target_link_options(${target} PRIVATE "-Wl,--wrap=${sym}")
    endforeach()
    # The map's cross reference table lists, for each symbol, the file that defines it and then
    # every file that refers to it: after --wrap, the callers of sym refer to __wrap_sym.
    target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map" "-Wl,--cref")
    string(REPLACE ";" "," sym_arg "${syms}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DMAP=$<TARGET_FILE:${target}>.map
        -DSOURCE=${src} -DSYMBOLS=${sym_arg} -P ${PLUMQUIST_WRAPS_SCRIPT}
      VERBATIM)
  endfunction()
  return()
endif()

# ---- the check, after the link ------------------------------------------------------------
file(READ ${MAP} map)
string(FIND "${map}" "\nCross Reference Table" at)
if(at EQUAL -1)
  file(REMOVE ${PROGRAM})
  message(FATAL_ERROR "${SOURCE}: the link map ${MAP} has no cross reference table to check WRAP lines against")
endif()
string(SUBSTRING "${map}" ${at} -1 table)
string(REPLACE "," ";" symbols "${SYMBOLS}")
get_filename_component(program_name ${PROGRAM} NAME)
set(dead)
foreach(sym ${symbols})
  # The entry: the symbol, the defining file on its line, then one referring file per line,
  # indented.
  string(REGEX MATCH "\n__wrap_${sym} +[^\n]*(\n +[^\n]+)*" entry "${table}")
  string(REGEX REPLACE "^\n__wrap_${sym} +" "" entry "${entry}")
  string(REPLACE "\n" ";" files "${entry}")
  set(callers)
  set(first TRUE)
  foreach(file ${files})
    string(STRIP "${file}" file)
    if(first)
      set(first FALSE)   # where __wrap_sym is defined: the program's own seam
    elseif(NOT file MATCHES "\\.so(\\.[0-9]+)*$")   # a shared library's calls stay unrouted
      list(APPEND callers "${file}")
    endif()
  endforeach()
  if(NOT callers)
    list(APPEND dead ${sym})
  endif()
endforeach()
if(dead)
  file(REMOVE ${PROGRAM})
  foreach(sym ${dead})
    message("${SOURCE}: WRAP names ${sym}, but no object linked into ${program_name} calls it from "
      "outside its own file, so --wrap=${sym} routes nothing to __wrap_${sym}")
  endforeach()
  message(FATAL_ERROR "${SOURCE}: dead WRAP names: ${dead} (a misspelt name, or a C++ mangled name "
    "that no longer matches the function's signature: give the function C linkage and wrap its plain name)")
endif()
