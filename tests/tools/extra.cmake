# The tool's tests run the real kestrune-publish program, so building them builds it too.
if(TARGET kestrune-publish)
  cmake_language(DEFER CALL add_dependencies test_tools kestrune-publish)
endif()
# The publisher's own BLAKE2b is tested as a function: it is compiled into the test program.
cmake_language(DEFER CALL target_sources test_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools/kestrune_publish/blake2b.cpp)
cmake_language(DEFER CALL target_include_directories test_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools/kestrune_publish)
