# A release build must not carry the test build's settings: loopback host
# names would send users' sign-ins nowhere, and a trusted test certificate
# would let whoever holds its key stand in for the platform.

# Sets <out> to TRUE when <host> names a loopback address: "localhost" or a
# name under ".localhost", 127.0.0.0/8, or ::1 (bare or in brackets).
function(vorel_is_loopback_host host out)
  string(TOLOWER "${host}" h)
  string(REGEX REPLACE "\\.$" "" h "${h}")
  set(result FALSE)
  if(h STREQUAL "localhost" OR h MATCHES "\\.localhost$")
    set(result TRUE)
  elseif(h MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    set(result TRUE)
  elseif(h MATCHES "^\\[?(0*:)*:?0*1\\]?$" AND h MATCHES ":")
    set(result TRUE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sets <out> to a list of the reasons why the current settings are a test
# build's; empty for a build fit for release.
function(vorel_test_settings out)
  set(reasons "")
  foreach(var VOREL_APP_HOST VOREL_DOMAIN VOREL_SECOND_HOST)
    vorel_is_loopback_host("${${var}}" loop)
    if(loop)
      list(APPEND reasons "${var}=${${var}} is a loopback name")
    endif()
  endforeach()
  if(NOT VOREL_TRUSTED_CERT STREQUAL "")
    list(APPEND reasons "VOREL_TRUSTED_CERT=${VOREL_TRUSTED_CERT} trusts a test certificate")
  endif()
  set(${out} "${reasons}" PARENT_SCOPE)
endfunction()

# The text that every refusal prints: what is wrong and how to build for
# release instead.
function(vorel_release_refusal what reasons out)
  list(JOIN reasons "\n  " lines)
  string(CONCAT text "${what}: this build has test settings:\n  ${lines}\n"
    "A release build names the platform's real hosts and trusts no test certificate:\n"
    "  cmake --preset release -DVOREL_APP_HOST=<app host> -DVOREL_DOMAIN=<domain> -DVOREL_SECOND_HOST=<second host>\n"
    "(see README, \"Release build and packages\").")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Installing (and so packaging, which installs into its staging folder) a
# build with test settings stops before any file is copied. Must be called
# before the first add_subdirectory so that it runs first.
function(vorel_refuse_install_of_test_build)
  if(NOT VOREL_TEST_SETTINGS)
    return()
  endif()
  vorel_release_refusal("Refusing to install this build" "${VOREL_TEST_SETTINGS}" refusal)
  set(script ${CMAKE_BINARY_DIR}/refuse-install.cmake)
  file(WRITE ${script} "message(FATAL_ERROR [==[${refusal}]==])\n")
  install(SCRIPT ${script} ALL_COMPONENTS)
endfunction()
