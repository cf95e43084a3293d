# A release build must not carry the test build's settings: loopback host
# names would send users' sign-ins nowhere, and a trusted test certificate
# would let whoever holds its key stand in for the platform.

# The host settings are judged as the shell will read them: by the URL
# parser's own host parser, in a small tool (config/tools/release_host.cpp)
# built at configure time from url/ and what it needs. A copy of that parser
# in CMake would let through the spellings it alone takes (127.1, 0x7f.1,
# [::ffff:127.0.0.1], ...). The tool is kept under the build folder, named
# by a hash of its sources and the compiler, so a reconfigure rebuilds it
# only when one of those changed.

# Sets <out> to the path of the tool, building it when needed.
function(vorel_release_host_tool out)
  set(src ${CMAKE_SOURCE_DIR})
  file(GLOB sources ${src}/url/src/*.cpp ${src}/text/src/*.cpp)
  list(APPEND sources ${src}/base/src/os_error.cpp ${src}/config/tools/release_host.cpp)
  file(GLOB_RECURSE headers ${src}/url/*.hpp ${src}/text/*.hpp ${src}/text/*.inc ${src}/base/include/*.hpp)
  set(fingerprint "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS}")
  foreach(file IN LISTS sources headers)
    file(SHA256 ${file} hash)
    string(APPEND fingerprint " ${hash}")
  endforeach()
  string(SHA256 key "${fingerprint}")
  string(SUBSTRING ${key} 0 16 key)
  set(dir ${CMAKE_BINARY_DIR}/release-host/${key})
  set(tool ${dir}/release_host)
  if(NOT EXISTS ${tool})
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/release-host)
    find_package(ICU REQUIRED COMPONENTS uc i18n)
    try_compile(built ${dir}/build
      SOURCES ${sources}
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${src}/url/include;${src}/url/src;${src}/text/include;${src}/base/include"
      LINK_LIBRARIES ICU::uc ICU::i18n
      CXX_STANDARD 23 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS ON
      COPY_FILE ${tool}
      OUTPUT_VARIABLE log
      NO_CACHE)
    if(NOT built)
      message(FATAL_ERROR "could not build the release guard's host judge:\n${log}")
    endif()
  endif()
  set(${out} ${tool} PARENT_SCOPE)
endfunction()

# Sets <out> to a list of the reasons why the current settings are a test
# build's; empty for a build fit for release.
function(vorel_test_settings out)
  vorel_release_host_tool(tool)
  vorel_judge_settings(${tool} reasons)
  set(${out} "${reasons}" PARENT_SCOPE)
endfunction()

# vorel_test_settings with the host judge at <tool> (also the tests' way in,
# from a script).
function(vorel_judge_settings tool out)
  set(reasons "")
  execute_process(COMMAND ${tool} "${VOREL_APP_HOST}" "${VOREL_DOMAIN}" "${VOREL_SECOND_HOST}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE verdicts)
  string(REGEX REPLACE "\n$" "" verdicts "${verdicts}")
  string(REPLACE "\n" ";" verdicts "${verdicts}")
  list(LENGTH verdicts n)
  if(NOT rc EQUAL 0 OR NOT n EQUAL 3)
    message(FATAL_ERROR "the release guard's host judge failed (${rc}): ${verdicts}")
  endif()
  set(vars VOREL_APP_HOST VOREL_DOMAIN VOREL_SECOND_HOST)
  foreach(var verdict IN ZIP_LISTS vars verdicts)
    if(verdict STREQUAL "loopback")
      list(APPEND reasons "${var}=${${var}} is a loopback name")
    elseif(verdict STREQUAL "unspecified")
      list(APPEND reasons "${var}=${${var}} is the unspecified address")
    elseif(verdict STREQUAL "not-a-host")
      list(APPEND reasons "${var}=${${var}} is not a host name")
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
