# The playlist tool writes the sample playlists that scripts hand to the
# launcher; the tests run it as a script would.
add_dependencies(test_${folder} make-host-playlist)
target_compile_definitions(test_${folder} PRIVATE
  MAKE_HOST_PLAYLIST="$<TARGET_FILE:make-host-playlist>")

# Stand-ins for the wizard library, each named libtesmond.so in a folder of
# its own: the full one, and one for each way a library can fail the
# launcher.
set(fake_wizard_root ${CMAKE_CURRENT_BINARY_DIR}/launcher_fake_wizards)
foreach(variant full no_about no_init init_fails no_start)
  set(target launcher_fake_wizard_${variant})
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/fake_wizard/fake_tesmond.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT variant STREQUAL "full")
    string(TOUPPER "FAKE_${variant}" flag)
    target_compile_definitions(${target} PRIVATE ${flag})
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME tesmond
                        LIBRARY_OUTPUT_DIRECTORY ${fake_wizard_root}/${variant})
  add_dependencies(test_${folder} ${target})
endforeach()
target_compile_definitions(test_${folder} PRIVATE FAKE_WIZARD_ROOT="${fake_wizard_root}")
