# The program behind scripts/screenshots: renders the README's pictures of the window.
add_executable(kestrune-screenshots ${CMAKE_SOURCE_DIR}/tools/screenshots/take_screenshots.cpp)
target_link_libraries(kestrune-screenshots PRIVATE kestrune_ui)
