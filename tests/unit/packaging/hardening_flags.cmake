# cmake -DSOURCE=<dir> -DWORK=<dir> -DCOMPILE=<flags|...> -DLINK=<flags|...> [-DDPKG_BUILDFLAGS=<path>] -P hardening_flags.cmake:
# the release build's hardening is Debian's (dpkg-buildflags with
# hardening=+all on this machine), and the release preset compiles and
# links the binary with it, as a position-independent executable.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" COMPILE "${COMPILE}")
string(REPLACE "|" ";" LINK "${LINK}")
set(failures "")

if(DPKG_BUILDFLAGS)
  foreach(kind CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      # Debugging, optimisation and the build folder's map are the build type's.
      if(flag MATCHES "^-g$|^-O[0-9s]?$|^-f(file|debug)-prefix-map=")
        continue()
      endif()
      if(kind STREQUAL "LDFLAGS")
        set(ours ${LINK})
      else()
        set(ours ${COMPILE})
      endif()
      if(NOT flag IN_LIST ours)
        list(APPEND failures "dpkg-buildflags gives ${flag} in ${kind}; the release build does not")
      endif()
    endforeach()
  endforeach()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --fresh -S ${SOURCE} -B ${WORK} --preset release
    -DVOREL_APP_HOST=app.vorel.example -DVOREL_DOMAIN=vorel.example -DVOREL_SECOND_HOST=play.vorel.example
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the release preset did not configure:\n${out}")
endif()
file(READ ${WORK}/build.ninja ninja)
string(REGEX MATCH "\nbuild src/vorel-[^\n]*\n(  [^\n]*\n)*" link_step "${ninja}")
# The executable's own source and one of the libraries linked into it
# (position-independent code too: -fPIC).
foreach(row "src/CMakeFiles/vorel-[^/]*\\.dir/main/main\\.cpp\\.o|-fPIE" "src/CMakeFiles/vorel_shell\\.dir/[^:]*|-fPIC")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 object)
  list(GET parts 1 pic)
  string(REGEX MATCH "\nbuild ${object}: [^\n]*\n(  [^\n]*\n)*" compile_step "${ninja}")
  foreach(flag IN LISTS COMPILE ITEMS ${pic})
    string(FIND "${compile_step}" " ${flag}" at)
    if(at LESS 0)
      list(APPEND failures "${object} is compiled without ${flag}")
    endif()
  endforeach()
endforeach()
foreach(flag IN LISTS LINK ITEMS -pie)
  string(FIND "${link_step}" " ${flag}" at)
  if(at LESS 0)
    list(APPEND failures "the binary is linked without ${flag}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
