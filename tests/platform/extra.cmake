# A small shared library that the dynamic loading tests load by absolute path.
add_library(platform_test_plugin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/platform/fixtures/test_plugin.cpp)
set_target_properties(platform_test_plugin PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/platform_fixtures)
add_dependencies(test_platform platform_test_plugin)
target_compile_definitions(test_platform PRIVATE
  PLATFORM_TEST_PLUGIN="$<TARGET_FILE:platform_test_plugin>")
