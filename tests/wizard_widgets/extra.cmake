# Widget tests: Qt's test helpers, moc for the fake D-Bus services, and a
# folder for the page pictures.
find_package(Qt6 REQUIRED COMPONENTS Test)
set_target_properties(test_${folder} PROPERTIES AUTOMOC ON)
target_link_libraries(test_${folder} PRIVATE Qt6::Test)
target_compile_definitions(test_${folder} PRIVATE
  WIDGET_SHOTS_DIR="${CMAKE_BINARY_DIR}/page_shots")

# The wizard library as the launcher loads it, with the engine library beside
# it; its windows share this program's Qt.
add_dependencies(test_${folder} tesmond zelk)
target_compile_definitions(test_${folder} PRIVATE
  TESMOND_LIBRARY_FILE="$<TARGET_FILE:tesmond>"
  ZELK_LIBRARY_FILE="$<TARGET_FILE:zelk>")

# The write status window over the wizard tests' page bench (the real engine
# and an emulated recorder); the bench names the wizard tests' fixture folder.
target_compile_definitions(test_${folder} PRIVATE
  WIZARD_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/wizard_fixtures")
