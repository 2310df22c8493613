# The playlist tool writes the sample playlists that scripts hand to the
# launcher; the tests run it as a script would.
add_dependencies(test_${folder} make-host-playlist)
target_compile_definitions(test_${folder} PRIVATE
  MAKE_HOST_PLAYLIST="$<TARGET_FILE:make-host-playlist>")
