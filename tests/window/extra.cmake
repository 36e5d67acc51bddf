# The main button's tests start the stand-in game that tests/integration builds.
cmake_language(DEFER CALL add_dependencies test_window kestrune_stand_in_game)

# The program behind scripts/screenshots: renders the README's pictures of the window (on Linux; the
# Windows picture comes from the Windows end-to-end run).
if(NOT WIN32)
  add_executable(kestrune-screenshots ${CMAKE_SOURCE_DIR}/tools/screenshots/take_screenshots.cpp)
  target_link_libraries(kestrune-screenshots PRIVATE kestrune_ui)
endif()

# The window's tests run under the launcher's application object; this main takes the place of
# the shared one, which the linker then leaves in its archive.
cmake_language(DEFER CALL target_sources test_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/launcher_application_main.cpp)
