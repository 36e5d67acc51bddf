# A Windows of one's own under Wine, for the scripts that test or measure the Windows build. Source
# it, then call:
#
#   wine_environment PREFIX HOME  exports what Wine needs to run programs in PREFIX, with HOME as
#                                 the Linux home folder
#   new_wine_prefix PREFIX HOME   the same, and the prefix made afresh; prints wineboot's output and
#                                 fails when it cannot; sets WINE_PROFILE to the user's profile folder
#
# No Mono or Gecko prompt, and no winemenubuilder, which opens every saved shell link to make a menu
# entry and so can hold a link the launcher is about to replace. A home folder of its own keeps
# shortcuts off the user's real desktop and menus.

wine_environment() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME="$2" XDG_CONFIG_HOME="$2/.config"
}

new_wine_prefix() {
  local prefix="$1" home="$2"
  wine_environment "$prefix" "$home"
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$home"
  mkdir -p "$home"
  local log
  if ! log="$(wineboot -i 2>&1)"; then
    printf '%s\n' "$log" >&2
    echo "wineboot could not create the Wine prefix $prefix" >&2
    return 1
  fi
  # Windows drawn as X windows of their own, not handed to a window manager: on a bare Xvfb screen
  # Wine would wait a second for one that never answers each time a window is hidden.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    { echo "cannot set Wine's X11 driver up in $prefix" >&2; return 1; }
  WINE_PROFILE="$prefix/drive_c/users/$(id -un)"
  # Wine makes the profile's Desktop, Documents and the like links to the home folder's; Windows has
  # folders there, which a test may rename, remove or fill.
  find "$WINE_PROFILE" -mindepth 1 -maxdepth 1 -type l -print0 |
    while IFS= read -r -d '' link; do rm "$link" && mkdir "$link"; done
}
