# Sources are picked up by folder so that adding a file needs no build edit.
# velmoria_sources(<out-var> <dir>...) lists the .cpp files directly in each folder.
function(velmoria_sources out)
  set(all "")
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# velmoria_test(<folder> [SUBDIRS <dirs>...] LIBS <libs>...): one GoogleTest
# program per folder under tests/ (with the subfolders named, which mirror the
# source tree), labelled with the folder's name. Suites whose name ends in
# "Threads" are the threaded tests that also run under ThreadSanitizer.
function(velmoria_test folder)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;LIBS" ${ARGN})
  set(dirs ${folder})
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND dirs ${folder}/${sub})
  endforeach()
  velmoria_sources(srcs ${dirs})
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock
                                               GTest::gtest_main Threads::Threads)
  target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(test_${folder} PRIVATE
    VELMORIA_BUILD_DIR="${CMAKE_BINARY_DIR}"
    VELMORIA_BIN_DIR="${VELMORIA_BIN_DIR}"
    VELMORIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The folder's own build steps (fixtures made at build time and the like).
  include(${CMAKE_CURRENT_SOURCE_DIR}/${folder}/extra.cmake)
  # Named parameters name the test; the value printed beside them (bytes
  # of a struct, pointers included) stays out of the name, so -R finds it.
  gtest_discover_tests(test_${folder}
    DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES LABELS ${folder} TIMEOUT 300)
endfunction()

# velmoria_static(<name> DIRS <folders>... INCLUDES <dirs>... LIBS <libs>...):
# a static library of every .cpp in the folders.
function(velmoria_static name)
  cmake_parse_arguments(ARG "" "" "DIRS;INCLUDES;LIBS" ${ARGN})
  velmoria_sources(srcs ${ARG_DIRS})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# velmoria_shared(<name> DIRS <folders>... WHOLE <static-lib> LIBS <libs>...):
# a run-time loaded library made of its own folders plus the whole of a static
# library, so that the exports defined there stay in.
function(velmoria_shared name)
  cmake_parse_arguments(ARG "" "WHOLE" "DIRS;LIBS" ${ARGN})
  velmoria_sources(srcs ${ARG_DIRS})
  # A shared library needs one source of its own even when all of it comes
  # from the static library.
  if(NOT srcs)
    set(srcs "${CMAKE_CURRENT_BINARY_DIR}/${name}_whole.cpp")
    file(CONFIGURE OUTPUT "${srcs}" CONTENT "// The whole of ${ARG_WHOLE}.\n")
  endif()
  add_library(${name} SHARED ${srcs})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_WHOLE}>" ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES PREFIX "lib")
endfunction()
