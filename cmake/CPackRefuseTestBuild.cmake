# Read by cpack: a build with test settings is never packaged.
if(CPACK_VOREL_TEST_SETTINGS)
  include(${CMAKE_CURRENT_LIST_DIR}/ReleaseGuard.cmake)
  vorel_release_refusal("Refusing to package this build" "${CPACK_VOREL_TEST_SETTINGS}" refusal)
  message(FATAL_ERROR "${refusal}")
endif()
