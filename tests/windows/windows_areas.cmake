# The test areas that run on Windows, under Wine (scripts/test-windows), and the tests left out there.
# Each area's program runs whole in one ctest case `windows.<area>`: listing its tests first would
# double Wine's start-ups. Real windows on Wine's display (Xvfb), not Qt's offscreen platform.
set(KESTRUNE_WINDOWS_TEST_AREAS transfer trust update integration news window widgets launcher_setting)

# Left out on Windows, each with its reason (docs/windows.md lists them too). Whole files:
set(KESTRUNE_WINDOWS_EXCLUDED_SOURCES
  # fork(), setrlimit() and poll(2) failing on purpose: Linux's own ways to make curl's wait fail.
  transfer/failing_poll_test.cpp
  # Debian's minisign, a Linux program; minisign_test.cpp checks the same formats from files it made.
  trust/minisign_tool_test.cpp
  # Symbolic links, execute bits and a tmpfs mount; the folder move on Windows, on one drive and
  # across two, with a file held open, is tests/windows/folder_move_test.cpp.
  integration/install_folder_change_test.cpp
)
# Single tests, as gtest filters:
set(KESTRUNE_WINDOWS_EXCLUDED_TESTS
  # Archives written by the host's `zip` tool and Python, which a Windows program cannot start; the
  # archives libzip writes run everywhere.
  SafeExtractZip.ExtractsFilesOfAZipToolArchiveAndSkipsFolderEntries
  SafeExtractZip.TakesTheNamesPythonFlagsAsUtf8
  SafeExtractZip.ReadsZip64Members
  SafeExtractZip.FailsOnDamagedEncryptedAndUnreadableArchives
  # Fixtures made by host tools: pictures compared with Python's Pillow, an animated GIF written by
  # ImageMagick, the font files of Debian's fonts-liberation2 found through fontconfig.
  PromoImages.MatchesPillowsPipeline
  Background.ShowsTheFirstFrameOfAnAnimatedGif
  BackgroundFonts.FindsFontFilesByNameOrTheirFamily
  # Symbolic links, which Wine does not make and Windows makes only with a privilege.
  SafeExtractZip.WritesLinkMembersAsPlainFiles
  SafeExtractZip.NeverWritesThroughLinksStandingInTheDestination
  ClearGameDir.RemovesFilesTreesAndLinksButNothingTheyPointTo
  # Linux's /dev/full stands for a full disk.
  ParallelDownloadsTest.AFullDiskEndsTheTransferAtOnce
  # Text widths in Arial's metrics: a fresh Wine prefix has no Arial and draws a wider stand-in (the longest line
  # measures 325 px there against 294 of room), where Windows' Arial and Linux's Liberation Sans agree.
  ProgressLineInTheWindow.TheLongestLineFitsBesideTheVersionLabel
)

function(kestrune_windows_test area)
  set(filter "")
  if(KESTRUNE_WINDOWS_EXCLUDED_TESTS)
    list(JOIN KESTRUNE_WINDOWS_EXCLUDED_TESTS ":" excluded)
    set(filter "--gtest_filter=-${excluded}")
  endif()
  add_test(NAME windows.${area} COMMAND test_${area} ${filter})
  # The window's tests speak to a French player. Wine takes the user's locale from LC_ALL when the
  # program starts, as Windows from the account; a test cannot change it for itself as on Linux.
  set(environment "")
  if(area STREQUAL "window" OR area STREQUAL "launcher_setting")
    set(environment "LC_ALL=fr_FR.UTF-8")
  endif()
  set_tests_properties(windows.${area} PROPERTIES TIMEOUT 900 RESOURCE_LOCK kestrune_game_processes
    ENVIRONMENT "${environment}")
endfunction()
