# The export test loads the built engine library.
add_dependencies(test_${folder} zelk)
