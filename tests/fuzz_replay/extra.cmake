# Replays every fuzz corpus (fuzz/corpus/NAME/) through its target's code, built with the regular
# compiler, so the inputs that once found a fault stay in the test suite.
include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
foreach(target ${KESTRUNE_FUZZ_TARGETS})
  add_executable(fuzz_replay_${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE ${KESTRUNE_FUZZ_LIBRARIES_${target}})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
  # The signer check's seeds are the signed programs the build makes, not committed files.
  if(target STREQUAL authenticode)
    set(corpus ${KESTRUNE_AUTHENTICODE_FIXTURES})
    add_dependencies(fuzz_replay_${target} kestrune_authenticode_fixtures)
  endif()
  add_test(NAME fuzz_replay.${target} COMMAND fuzz_replay_${target} ${corpus})
endforeach()
