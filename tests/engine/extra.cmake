# The export test loads the built engine library.
if(TARGET zelk)
  add_dependencies(test_${folder} zelk)
endif()
