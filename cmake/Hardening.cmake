# The hardening that Debian's own packages get: what dpkg-buildflags gives
# on Debian 12 with DEB_BUILD_MAINT_OPTIONS=hardening=+all (fortified libc
# calls, stack protector, format checks, read-only relocations bound at
# start, position-independent executable), plus its file-prefix map so that
# the binary does not carry the build folder. Applied to release builds;
# the packaging tests compare the lists with dpkg-buildflags.
set(VOREL_HARDENING_COMPILE_FLAGS
  -fstack-protector-strong -Wformat -Werror=format-security -Wdate-time -D_FORTIFY_SOURCE=2)
set(VOREL_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)

# A release build as the release guard counts one.
function(vorel_is_release_build out)
  string(TOLOWER "${CMAKE_BUILD_TYPE}" type)
  if(VOREL_RELEASE OR type STREQUAL "release")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

vorel_is_release_build(vorel_release_build)
if(vorel_release_build)
  add_compile_options(${VOREL_HARDENING_COMPILE_FLAGS} -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
  add_link_options(${VOREL_HARDENING_LINK_FLAGS})
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
