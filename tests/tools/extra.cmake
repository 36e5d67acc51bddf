# The tool's tests run the real kestrune-publish program, so building them builds it too.
if(TARGET kestrune-publish)
  cmake_language(DEFER CALL add_dependencies test_tools kestrune-publish)
endif()
