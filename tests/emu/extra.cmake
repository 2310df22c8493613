# The layer test loads the shared emulator layer as the transport does.
add_dependencies(test_emu zelk_aspi_emu)

# One case runs the built velmoria-burn against the emulated layer, from the
# engine library's own folder, wherever the build puts the two.
add_dependencies(test_emu velmoria-burn)
target_compile_definitions(test_emu PRIVATE
  VELMORIA_ENGINE_LIBRARY="$<TARGET_FILE:zelk>"
  VELMORIA_BURN_TOOL="$<TARGET_FILE:velmoria-burn>")
