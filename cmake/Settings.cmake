# Build settings of one panel build. The defaults name the local stand-in of
# the platform (loopback names under .localhost); a release build sets the
# platform's real hosts. See README "Build settings".
set(VOREL_APP_HOST "app.vorel.localhost" CACHE STRING "Platform app host (serves the panel and the sign-in calls over https)")
set(VOREL_DOMAIN "vorel.localhost" CACHE STRING "Platform domain (access tables, page address checks, secret-store service name)")
set(VOREL_SECOND_HOST "play.vorel.localhost" CACHE STRING "The maker's second product host named in the access tables")
set(VOREL_APP_ID "io.vorel.desktop.orchid-desk-line" CACHE STRING "Application identifier (reverse-domain)")
set(VOREL_PANEL_ID "orchid-desk-line" CACHE STRING "Panel identifier")
set(VOREL_PANEL_NAME_EN "Orchid Desk Line" CACHE STRING "Panel display name, English")
set(VOREL_PANEL_NAME_FA "خط میز ارکیده" CACHE STRING "Panel display name, Persian script")
set(VOREL_BRAND_FA "وورال" CACHE STRING "The platform's brand word in Persian script")
set(VOREL_PANEL_QUERY "standalone=1&sv=1.0.0.11" CACHE STRING "Query of the panel address")
set(VOREL_TRUSTED_CERT "" CACHE FILEPATH "Test builds only: PEM certificate of the local stand-in, trusted for the platform's hosts. Empty in a shipped build.")
set(VOREL_TRUSTED_CERT_HOSTS "" CACHE STRING "Test builds only: extra host names (;-separated) for which VOREL_TRUSTED_CERT is trusted")
# Test builds only: WebKit's mock camera and microphone, so that capture
# requests reach the permission policy on a machine without devices. On by
# default in a build that trusts the stand-in's certificate; a Release build
# refuses it.
if(VOREL_TRUSTED_CERT AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(vorel_mock_capture_default ON)
else()
  set(vorel_mock_capture_default OFF)
endif()
set(VOREL_MOCK_CAPTURE_DEVICES ${vorel_mock_capture_default} CACHE BOOL "Test builds only: media capture uses WebKit's mock camera and microphone")
if(VOREL_MOCK_CAPTURE_DEVICES AND CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "VOREL_MOCK_CAPTURE_DEVICES is for test builds only; a Release build cannot turn it on")
endif()
if(VOREL_MOCK_CAPTURE_DEVICES)
  set(VOREL_MOCK_CAPTURE_DEVICES_CXX true)
else()
  set(VOREL_MOCK_CAPTURE_DEVICES_CXX false)
endif()

set(VOREL_BINARY_NAME "vorel-orchid-desk-line")
set(VOREL_PACKAGE_RELEASE 1)  # the Debian revision of the package
set(VOREL_SETTINGS_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in ${VOREL_SETTINGS_DIR}/vorel/settings.hpp @ONLY)
add_library(vorel_settings INTERFACE)
target_include_directories(vorel_settings INTERFACE ${VOREL_SETTINGS_DIR})

# Release builds: refused while any setting is a test build's.
option(VOREL_RELEASE "Build for release: refuses loopback hosts and a trusted test certificate" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseGuard.cmake)
vorel_test_settings(VOREL_TEST_SETTINGS)
string(TOLOWER "${CMAKE_BUILD_TYPE}" vorel_build_type)
if(VOREL_TEST_SETTINGS AND (VOREL_RELEASE OR vorel_build_type STREQUAL "release"))
  vorel_release_refusal("Refusing to configure a release build" "${VOREL_TEST_SETTINGS}" refusal)
  message(FATAL_ERROR "${refusal}")
endif()
