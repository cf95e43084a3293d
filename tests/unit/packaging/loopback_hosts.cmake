# cmake -DVOREL_SOURCE_DIR=<dir> -P loopback_hosts.cmake: which host names
# count as loopback, and which settings make a build a test build.
include(${VOREL_SOURCE_DIR}/cmake/ReleaseGuard.cmake)

set(loopback localhost LOCALHOST localhost. app.vorel.localhost vorel.localhost a.b.LocalHost
  127.0.0.1 127.1.2.3 127.255.255.255 ::1 [::1] 0:0:0:0:0:0:0:1 [0000::0001])
set(not_loopback app.vorel.example vorel.example localhost.example mylocalhost localhostx
  128.0.0.1 10.0.0.1 1 ::2 [::] 1::1 "")
set(failures "")
foreach(host IN LISTS loopback)
  vorel_is_loopback_host("${host}" got)
  if(NOT got)
    list(APPEND failures "${host} should be loopback")
  endif()
endforeach()
foreach(host IN LISTS not_loopback)
  vorel_is_loopback_host("${host}" got)
  if(got)
    list(APPEND failures "${host} should not be loopback")
  endif()
endforeach()

# A build with real hosts and no certificate is fit for release; each test
# setting alone makes it a test build.
set(VOREL_APP_HOST app.vorel.example)
set(VOREL_DOMAIN vorel.example)
set(VOREL_SECOND_HOST play.vorel.example)
set(VOREL_TRUSTED_CERT "")
vorel_test_settings(reasons)
if(reasons)
  list(APPEND failures "real hosts gave: ${reasons}")
endif()
foreach(change "VOREL_APP_HOST=127.0.0.1" "VOREL_DOMAIN=vorel.localhost" "VOREL_SECOND_HOST=[::1]"
               "VOREL_TRUSTED_CERT=/tmp/cert.pem")
  string(REPLACE "=" ";" kv "${change}")
  list(GET kv 0 var)
  list(GET kv 1 value)
  set(saved "${${var}}")
  set(${var} "${value}")
  vorel_test_settings(reasons)
  if(NOT reasons MATCHES "^${var}=")
    list(APPEND failures "${change} gave no reason naming ${var}: ${reasons}")
  endif()
  set(${var} "${saved}")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
