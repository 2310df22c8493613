# The layer test loads the shared emulator layer as the transport does.
if(TARGET zelk_aspi_emu)
  add_dependencies(test_emu zelk_aspi_emu)
endif()

# One case runs the built tool from the engine library's own folder, wherever
# the build puts the two.
if(TARGET zelk AND TARGET velmoria-burn)
  target_compile_definitions(test_emu PRIVATE
    VELMORIA_ENGINE_LIBRARY="$<TARGET_FILE:zelk>"
    VELMORIA_BURN_TOOL="$<TARGET_FILE:velmoria-burn>")
endif()
