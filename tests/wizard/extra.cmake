# Fixtures made at build time: short synthesized tones (sox), MP3 files made
# from them (lame, constant and variable bit rate) and the raw PCM that the
# mpg123 program decodes from each MP3, to compare with.
find_program(WIZARD_SOX sox REQUIRED)
find_program(WIZARD_LAME lame REQUIRED)
find_program(WIZARD_MPG123 mpg123 REQUIRED)

set(wizard_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/wizard_fixtures)
file(MAKE_DIRECTORY ${wizard_fixture_dir})
set(wizard_fixture_files "")
foreach(rate_khz 22050:22.05 32000:32 44100:44.1 48000:48)
  string(REPLACE ":" ";" rate_pair ${rate_khz})
  list(GET rate_pair 0 rate)
  list(GET rate_pair 1 khz)
  foreach(channels 1 2)
    set(stem ${wizard_fixture_dir}/tone_${rate}_${channels})
    if(channels EQUAL 1)
      set(tones sine 440)
      set(mode m)
    else()
      set(tones sine 440 sine 660)
      set(mode j)
    endif()
    add_custom_command(OUTPUT ${stem}.wav
      COMMAND ${WIZARD_SOX} -n -r ${rate} -c ${channels} -b 16 ${stem}.wav synth 1.2 ${tones} vol 0.5
      VERBATIM)
    foreach(kind cbr vbr)
      if(kind STREQUAL "cbr")
        set(bitrate -b 64)
      else()
        set(bitrate -V 5)
      endif()
      add_custom_command(OUTPUT ${stem}_${kind}.mp3 ${stem}_${kind}.raw
        COMMAND ${WIZARD_LAME} --quiet -m ${mode} --resample ${khz} ${bitrate} ${stem}.wav
                ${stem}_${kind}.mp3
        COMMAND ${WIZARD_MPG123} -q -O ${stem}_${kind}.raw ${stem}_${kind}.mp3
        DEPENDS ${stem}.wav
        VERBATIM)
      list(APPEND wizard_fixture_files ${stem}_${kind}.mp3 ${stem}_${kind}.raw)
    endforeach()
  endforeach()
endforeach()
# One stream whose channel count and rate change on the way.
set(mixed ${wizard_fixture_dir}/mixed_formats)
set(mixed_parts ${wizard_fixture_dir}/tone_22050_1_cbr.mp3 ${wizard_fixture_dir}/tone_22050_2_cbr.mp3
                ${wizard_fixture_dir}/tone_44100_2_vbr.mp3)
add_custom_command(OUTPUT ${mixed}.mp3
  COMMAND ${CMAKE_COMMAND} -E cat ${mixed_parts} > ${mixed}.mp3
  DEPENDS ${mixed_parts})
list(APPEND wizard_fixture_files ${mixed}.mp3)
add_custom_target(wizard_fixtures DEPENDS ${wizard_fixture_files})
add_dependencies(test_${folder} wizard_fixtures)

# A tiny codec plug-in that claims "mp3", in a folder of its own so that only
# the tests that ask for it load it.
set(wizard_plugin_dir ${CMAKE_CURRENT_BINARY_DIR}/wizard_plugin)
add_library(wizard_test_ondrel SHARED ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/plugin/test_ondrel.cpp)
target_include_directories(wizard_test_ondrel PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/engine/include)
set_target_properties(wizard_test_ondrel PROPERTIES OUTPUT_NAME ondrel
                      LIBRARY_OUTPUT_DIRECTORY ${wizard_plugin_dir})
add_dependencies(test_${folder} wizard_test_ondrel)

target_compile_definitions(test_${folder} PRIVATE
  WIZARD_FIXTURE_DIR="${wizard_fixture_dir}"
  WIZARD_PLUGIN_DIR="${wizard_plugin_dir}")
