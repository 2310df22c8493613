# The export test loads the built engine library.
add_dependencies(test_${folder} zelk)
# The drivers, recorder and write tests run the engine over the device
# tests' fake ASPI layer and emulated units, keeping its state files in a
# folder of this program's own.
target_sources(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/devlib/fake_aspi_layer.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/devlib/engine_state_folder.cpp)
