# The launcher's self-update tests start the stand-in program that tests/integration builds as
# their stand-in installer.
cmake_language(DEFER CALL add_dependencies test_update kestrune_stand_in_game)
