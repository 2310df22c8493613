# The stand-in wizard library of the launcher's logic tests, for one run of
# the launcher through its windows.
add_dependencies(test_${folder} launcher_fake_wizard_full)
target_compile_definitions(test_${folder} PRIVATE
  FAKE_WIZARD_FULL="$<TARGET_FILE:launcher_fake_wizard_full>")

# The wizard and engine libraries as built, for the runs that bind the real
# wizard library and its windows.
add_dependencies(test_${folder} tesmond zelk)
target_compile_definitions(test_${folder} PRIVATE
  BUILT_WIZARD_LIBRARY="$<TARGET_FILE:tesmond>"
  BUILT_ENGINE_LIBRARY="$<TARGET_FILE:zelk>")

# The autopilot of the window runs clicks with QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${folder} PRIVATE Qt6::Test)

# The launcher's program itself, started as a user starts it.
add_dependencies(test_${folder} rivolet)
