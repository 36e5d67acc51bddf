# The stand-in game: a small program named exactly like the game ("Kestrune.exe") that writes down
# how it was started (environment, working folder, arguments, the profile it finds), so the launch
# tests can check the handoff on a real process. Tests copy it from KESTRUNE_BINARY_DIR/stand_in_game.
add_executable(kestrune_stand_in_game ${CMAKE_CURRENT_LIST_DIR}/stand_in_game.cpp)
set_target_properties(kestrune_stand_in_game PROPERTIES
  OUTPUT_NAME "Kestrune$<$<NOT:$<BOOL:${WIN32}>>:.exe>"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand_in_game)
target_link_libraries(kestrune_stand_in_game PRIVATE nlohmann_json::nlohmann_json)
if(WIN32)
  # On its own in a published game folder: nothing of the compiler's runtime lies beside it there.
  target_link_options(kestrune_stand_in_game PRIVATE -static)
  # CommandLineToArgvW, to report its arguments whole.
  target_link_libraries(kestrune_stand_in_game PRIVATE shell32)
endif()
# test_integration is defined after this file is read; the dependency waits until then.
cmake_language(DEFER CALL add_dependencies test_integration kestrune_stand_in_game)
