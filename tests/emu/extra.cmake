# The layer test loads the shared emulator layer as the transport does.
if(TARGET zelk_aspi_emu)
  add_dependencies(test_emu zelk_aspi_emu)
endif()
