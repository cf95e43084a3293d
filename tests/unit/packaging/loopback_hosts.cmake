# cmake -DVOREL_SOURCE_DIR=<dir> -DTOOL=<host judge> -P loopback_hosts.cmake:
# how the release guard judges host settings in every spelling the URL
# parser takes, and which settings make a build a test build.
cmake_minimum_required(VERSION 3.25)
include(${VOREL_SOURCE_DIR}/cmake/ReleaseGuard.cmake)

set(loopback
  localhost LOCALHOST localhost. LocalHost. app.vorel.localhost vorel.localhost a.b.LocalHost APP.LOCALHOST
  x.localhost x.localhost. localhost.localdomain LOCALHOST.LocalDomain localhost.localdomain. "ｌｏｃａｌｈｏｓｔ"
  127.0.0.1 127.1 127.1.2.3 127.255.255.255 127.0.0.1. 0x7f.1 0X7F000001 0177.0.0.1 2130706433 127.0x1
  ::1 [::1] 0:0:0:0:0:0:0:1 [0000::0001] ::ffff:127.0.0.1 [::ffff:127.0.0.1] [::FFFF:7f00:1] [::ffff:127.9.9.9])
set(unspecified 0.0.0.0 0 0x0 0.0 00.0.0.0 :: [::] [0:0:0:0:0:0:0:0] ::ffff:0.0.0.0 [::ffff:0:0])
set(fit
  app.vorel.example vorel.example play.vorel.example APP.Vorel.Example. localhost.example mylocalhost localhostx
  localhost.localdomain.example localdomain xn--localhost-x.example
  128.0.0.1 126.255.255.255 10.0.0.1 1 0.0.0.1 1.0.0.0
  ::2 [1::1] [::ffff:128.0.0.1] [::ffff:0.0.0.1] [2001:db8::1] [::127.0.0.2])
set(not_a_host "a b" app.example:443 [::1 host/path 256.0.0.0 127.0.0.0.1 "%" "[::1]:443")

set(failures "")
function(expect verdict)
  foreach(host IN LISTS ARGN)
    execute_process(COMMAND ${TOOL} "${host}" RESULT_VARIABLE rc OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT got STREQUAL verdict)
      list(APPEND failures "\"${host}\" gave \"${got}\" (exit ${rc}), not ${verdict}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
expect(loopback ${loopback})
expect(unspecified ${unspecified})
expect(fit ${fit})
expect(not-a-host ${not_a_host})
expect(not-a-host "")

# A build with real hosts and no certificate is fit for release; each test
# setting alone makes it a test build, with the reason naming it.
set(VOREL_APP_HOST app.vorel.example)
set(VOREL_DOMAIN vorel.example)
set(VOREL_SECOND_HOST play.vorel.example)
set(VOREL_TRUSTED_CERT "")
vorel_judge_settings(${TOOL} reasons)
if(reasons)
  list(APPEND failures "real hosts gave: ${reasons}")
endif()
foreach(change
    "VOREL_APP_HOST=127.1|VOREL_APP_HOST=127.1 is a loopback name"
    "VOREL_DOMAIN=localhost.localdomain|VOREL_DOMAIN=localhost.localdomain is a loopback name"
    "VOREL_SECOND_HOST=0.0.0.0|VOREL_SECOND_HOST=0.0.0.0 is the unspecified address"
    "VOREL_SECOND_HOST=[::1]|VOREL_SECOND_HOST=[::1] is a loopback name"
    "VOREL_DOMAIN=|VOREL_DOMAIN= is not a host name"
    "VOREL_TRUSTED_CERT=/tmp/cert.pem|VOREL_TRUSTED_CERT=/tmp/cert.pem trusts a test certificate")
  string(REPLACE "|" ";" parts "${change}")
  list(GET parts 0 setting)
  list(GET parts 1 want)
  string(FIND "${setting}" "=" eq)
  string(SUBSTRING "${setting}" 0 ${eq} var)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${setting}" ${eq} -1 value)
  set(saved "${${var}}")
  set(${var} "${value}")
  vorel_judge_settings(${TOOL} reasons)
  if(NOT reasons STREQUAL want)
    list(APPEND failures "${setting} gave \"${reasons}\", not \"${want}\"")
  endif()
  set(${var} "${saved}")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
