#!/usr/bin/env bash
# The Windows installer (packaging/windows/installer.nsi) and the code signing (scripts/sign-windows),
# with the real makensis and osslsigncode, and the installer run silently under Wine on a stage that
# stands in for the launcher's: signatures from a test CA verify and fail against another CA; the
# self-signed fallback warns; install, upgrade over a running and a closed launcher, /D=, and an
# uninstall that leaves the player's settings, the game and other people's files alone; a planted
# list of installed files whose lines reach outside the folder or hold wildcards, which the upgrade
# and the uninstaller skip; folders holding another program's files, which the installer refuses;
# the launcher's own update (/S /RELAUNCH): waiting for the launcher to end, then starting it again,
# in its folder and with the environment it was given, and, when a file of the install is held as a
# virus scanner holds it, the switch undone and the old launcher started again.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without x86_64-w64-mingw32-gcc-posix makensis osslsigncode openssl wine wineboot wineserver python3 flock strings

work="$build/installer-test"
sign="$source/scripts/sign-windows"
nsi="$source/packaging/windows/installer.nsi"
# makensis crashes on non-ASCII file names outside a UTF-8 locale; the stage has one.
export LC_ALL=C.UTF-8
# A Wine prefix of its own (tests/windows/wine_prefix.sh makes it below), no display: the installer
# runs silently.
export WINEPREFIX="$work/wineprefix"
unset DISPLAY WAYLAND_DISPLAY KESTRUNE_SIGN_CERT KESTRUNE_SIGN_KEY KESTRUNE_SIGN_DIR KESTRUNE_SIGN_REQUIRE KESTRUNE_SIGN_TIMESTAMP_URL

# shellcheck source=tests/support/failures.sh
source "$source/tests/support/failures.sh"
finish() {
  wineserver -k 2>/dev/null || true
  if [ "$failures" = 0 ]; then rm -rf "$work"; else echo "installer test: its files are in $work" >&2; fi
}
wineserver -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work/pki"
trap finish EXIT
cd "$work" || exit 1

# --- A stage standing in for the launcher's -----------------------------------------------------
# The launcher stand-in creates the file named by its first argument, then, given a second, stays
# open until that file exists (at most 30 s), as a launcher left running would. Without arguments, as
# the installer starts it again, it writes its current folder and KESTRUNE_RELAUNCH_MARK from its
# environment into C:\relaunched.txt.
cat >standin.c <<'EOF'
#include <windows.h>
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR line, int show) {
  int argc;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 1) {
    wchar_t text[2100];
    DWORD length = GetCurrentDirectoryW(1024, text);
    text[length++] = L'|';
    length += GetEnvironmentVariableW(L"KESTRUNE_RELAUNCH_MARK", text + length, 1024);
    HANDLE file = CreateFileW(L"C:\\relaunched.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    WriteFile(file, text, length * sizeof(wchar_t), &length, NULL);
    CloseHandle(file);
  }
  if (argc > 1) CloseHandle(CreateFileW(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  for (int i = 0; argc > 2 && i < 300 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  return 0;
}
EOF
# Holds FILE open as a virus scanner does, letting others read and write it but not rename or delete
# it, until the file STOP exists (at most 30 s): holder.exe FILE READY STOP.
cat >holder.c <<'EOF'
#include <windows.h>
int wmain(int argc, wchar_t **argv) {
  if (argc < 4) return 2;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (held == INVALID_HANDLE_VALUE) return 3;
  CloseHandle(CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  for (int i = 0; i < 300 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  CloseHandle(held);
  return 0;
}
EOF
echo '__declspec(dllexport) int kestrune_probe(void) { return 1; }' >probe.c
x86_64-w64-mingw32-gcc-posix -municode -mwindows -Os -s -o launcher.exe standin.c 2>&1 ||
  fatal "the launcher stand-in does not build"
x86_64-w64-mingw32-gcc-posix -shared -Os -s -o probe.dll probe.c 2>&1 || fatal "the stand-in DLL does not build"
x86_64-w64-mingw32-gcc-posix -municode -Os -s -o holder.exe holder.c 2>&1 || fatal "the file holder does not build"

# Version 1.1.0 drops a plug-in that 1.0.0 had and adds another. The name with a space and an
# accent goes through the installer's list of files.
stage1="$work/stage-1.0.0" stage2="$work/stage-1.1.0"
mkdir -p "$stage1/platforms" "$stage1/resources"
cp launcher.exe "$stage1/kestrune-launcher.exe"
cp probe.dll "$stage1/libcurl.dll"
cp "$source/resources/logo.ico" "$stage1/resources/logo.ico"
echo "platform plug-in" >"$stage1/platforms/qwindows.dll"
echo "plug-in of 1.0.0 only" >"$stage1/platforms/qoffscreen.dll"
echo "a picture" >"$stage1/resources/kestrel fenêtre.png"

# --- Signing ---------------------------------------------------------------------------------------
pki="$work/pki"
"$source/tests/windows/make-signing-certificates" "$pki" ||
  fatal "openssl could not make the test certificates"

# Signs with the test CA's signer.
sign_with_ca() { KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem" "$sign" "$@" >/dev/null; }

# Checks that FILE carries exactly one signature, which verifies against the test CA and not against
# the unrelated one.
check_signed() {
  local file="$1" output
  if ! output="$(osslsigncode verify -CAfile "$pki/ca.pem" -in "$file" 2>&1)"; then
    fail "$(basename "$file"): the signature does not verify against the test CA"
    echo "$output" | tail -n 5 >&2
  elif ! grep -qx "Number of verified signatures: 1" <<<"$output"; then
    fail "$(basename "$file"): not exactly one signature"
  fi
  osslsigncode verify -CAfile "$pki/other-ca.pem" -in "$file" >/dev/null 2>&1 &&
    fail "$(basename "$file"): the signature verifies against an unrelated CA"
}

# With neither variable: a self-signed certificate, a warning, and the same certificate next time.
self="$work/self-signed"
self_sign() { KESTRUNE_SIGN_DIR="$self" "$sign" "$@" 2>"$work/self-sign.err" >/dev/null; }
self_sign "$stage1/kestrune-launcher.exe" || fail "signing with the self-signed certificate failed"
grep -qi "warning.*self-signed" "$work/self-sign.err" || fail "self-signed signing gives no warning"
osslsigncode verify -CAfile "$self/self-signed-cert.pem" -in "$stage1/kestrune-launcher.exe" >/dev/null 2>&1 ||
  fail "the self-signed signature does not verify against its own certificate"
first_cert="$(cat "$self/self-signed-cert.pem" 2>/dev/null)"
self_sign "$stage1/libcurl.dll" || fail "signing again with the self-signed certificate failed"
[ "$(cat "$self/self-signed-cert.pem" 2>/dev/null)" = "$first_cert" ] ||
  fail "a second self-signed run made a new certificate instead of reusing the first"

# The test CA's signature replaces the self-signed one.
sign_with_ca "$stage1/kestrune-launcher.exe" "$stage1/libcurl.dll" || fatal "signing the stage failed"
check_signed "$stage1/kestrune-launcher.exe"
check_signed "$stage1/libcurl.dll"

# Refusals: status non-zero, the file untouched, no leftovers beside it.
echo "not a program" >"$work/notes.txt"
cp "$work/notes.txt" "$work/notes.orig"
# cert | key | file | what the message must mention
while IFS='|' read -r cert key file message; do
  # shellcheck disable=SC2086 # no file at all for the usage case
  if KESTRUNE_SIGN_DIR="$self" KESTRUNE_SIGN_CERT="$cert" KESTRUNE_SIGN_KEY="$key" \
    "$sign" $file >/dev/null 2>"$work/refusal.err"; then
    fail "sign-windows accepted cert '$cert', key '$key', files '$file'"
  elif ! grep -q -- "$message" "$work/refusal.err"; then
    fail "sign-windows with cert '$cert', key '$key', files '$file' does not say '$message': $(cat "$work/refusal.err")"
  fi
done <<CASES
$pki/signer.pem||$work/notes.txt|KESTRUNE_SIGN_KEY
|$pki/signer-key.pem|$work/notes.txt|KESTRUNE_SIGN_CERT
$pki/signer.pem|$pki/signer-key.pem|$work/no-such.exe|no such file
$pki/signer.pem|$pki/signer-key.pem|$work/notes.txt|could not sign
$pki/signer.pem|$pki/other-ca-key.pem|$stage1/libcurl.dll|could not sign
|||usage
CASES
cmp -s "$work/notes.txt" "$work/notes.orig" || fail "a refused signing changed the file"
[ -z "$(find "$work" "$stage1" -maxdepth 1 -name '.signing.*')" ] || fail "a refused signing left its temporary folder"
check_signed "$stage1/libcurl.dll"

cp -r "$stage1" "$stage2"
rm "$stage2/platforms/qoffscreen.dll"
mkdir "$stage2/imageformats"
echo "image plug-in of 1.1.0" >"$stage2/imageformats/qjpeg.dll"

# --- Building the installers -----------------------------------------------------------------------
setup1="$work/out/Kestrune Launcher Setup 1.0.0.exe" setup2="$work/out/Kestrune Launcher Setup 1.1.0.exe"
mkdir -p "$work/out"
makensis -V2 "-DSTAGE=$stage1" -DVERSION=1.0.0 "-DOUTFILE=$setup1" "-DICON=$source/resources/logo.ico" "$nsi" ||
  fatal "makensis could not build the 1.0.0 installer"
sign_with_ca "$setup1" || fatal "signing the 1.0.0 installer failed"
# The 1.1.0 one signs its uninstaller and itself as makensis builds it.
KESTRUNE_SIGN_CERT="$pki/signer.pem" KESTRUNE_SIGN_KEY="$pki/signer-key.pem" \
  makensis -V2 "-DSTAGE=$stage2" -DVERSION=1.1.0 "-DOUTFILE=$setup2" "-DICON=$source/resources/logo.ico" \
  "-DSIGN=$sign" "$nsi" >/dev/null || fatal "makensis could not build and sign the 1.1.0 installer"
check_signed "$setup1"
check_signed "$setup2"

# The version resource, as Windows shows it in the file's properties.
while IFS='|' read -r key value; do
  strings -el "$setup2" | grep -A1 -x "$key" | tail -n 1 | grep -qx "$value" ||
    fail "the installer's version information has no $key '$value'"
done <<'FIELDS'
ProductName|Kestrune Launcher
CompanyName|Tavlen
FileDescription|Kestrune Launcher Setup
FileVersion|1.1.0
ProductVersion|1.1.0
LegalCopyright|Copyright (c) Tavlen
FIELDS

# --- Under Wine --------------------------------------------------------------------------------------
# shellcheck source=tests/windows/wine_prefix.sh
source "$source/tests/windows/wine_prefix.sh"
new_wine_prefix "$work/wineprefix" "$work/home" || fatal "no Wine prefix"
profile="$WINE_PROFILE"
user="${profile##*/}"
install="$profile/AppData/Local/Programs/Kestrune Launcher"
install_win="C:\\users\\$user\\AppData\\Local\\Programs\\Kestrune Launcher"
link="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrune Launcher.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneLauncher'
uninstaller="Uninstall Kestrune Launcher.exe"

run() { timeout 60 wine "$@" 2>>"$work/wine.log"; }
# Reads the uninstall entry's values into `entry` (empty when there is no entry).
declare -A entry
read_entry() {
  local line
  entry=()
  while IFS= read -r line; do
    if [[ "${line%$'\r'}" =~ ^\ +([^ ]+)\ +REG_[A-Z_]+\ +(.*)$ ]]; then
      entry[${BASH_REMATCH[1]}]="${BASH_REMATCH[2]}"
    fi
  done < <(run reg query "$key")
}

# The files in FOLDER, one relative path a line, sorted.
listing() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }

# Checks that the folder DIR holds exactly STAGE's files, unchanged, plus the uninstaller, the list
# of installed files, and the EXTRA paths: check_installed STAGE DIR WHAT EXTRA...
check_installed() {
  local stage="$1" dir="$2" what="$3"
  shift 3
  { listing "$stage"; printf '%s\n' "$uninstaller" installed-files.txt "$@"; } | LC_ALL=C sort >"$work/expected"
  if ! listing "$dir" | diff "$work/expected" - >"$work/listing.diff"; then
    fail "$what: the install folder does not hold what it should"
    sed 's/^/  /' "$work/listing.diff" >&2
  fi
  (cd "$stage" && find . -type f) | while IFS= read -r file; do
    cmp -s "$stage/$file" "$dir/$file" || echo "$file"
  done | grep -q . && fail "$what: installed files differ from the stage's"
}

# Checks the uninstall entry's values for an install of VERSION in the Windows folder DIR.
check_entry() {
  local version="$1" dir="$2" name value expected
  read_entry
  while IFS='|' read -r name expected; do
    value="${entry[$name]:-}"
    [ "$value" = "$expected" ] || fail "uninstall entry $name is '$value', not '$expected'"
  done <<FIELDS
DisplayName|Kestrune Launcher
DisplayVersion|$version
Publisher|Tavlen
DisplayIcon|$dir\\kestrune-launcher.exe,0
InstallLocation|$dir
UninstallString|"$dir\\$uninstaller"
QuietUninstallString|"$dir\\$uninstaller" /S
NoModify|0x1
NoRepair|0x1
FIELDS
  value="${entry[EstimatedSize]:-}"
  [[ "$value" =~ ^0x[0-9a-f]+$ ]] && [ "$((value))" -ge 20 ] ||
    fail "uninstall entry EstimatedSize is '$value', not the size in KB"
}

# Lines planted in the list of installed files (installed-files.txt), none of which the installer
# writes, and what each would remove if followed: a file or folder (/) outside the install folder,
# or someone else's file in it. The last is planted at the end of the list, without a line break.
programs="$profile/AppData/Local/Programs" drive_c="$WINEPREFIX/drive_c"
planted_lines=() victims=()
while IFS='|' read -r line victim; do
  victim="${victim/PROGRAMS/$programs}" victim="${victim/DRIVE_C/$drive_c}" victim="${victim/INSTALL/$install}"
  planted_lines+=("$line")
  victims+=("$victim")
done <<'LINES'
..\victim.txt|PROGRAMS/victim.txt
platforms\..\..\victim-deep.txt|PROGRAMS/victim-deep.txt
../victim-slash.txt|PROGRAMS/victim-slash.txt
..\victim-folder\|PROGRAMS/victim-folder/
C:\victim.txt|DRIVE_C/victim.txt
\\?\C:\victim.txt|DRIVE_C/victim.txt
\\localhost\C$\victim.txt|DRIVE_C/victim.txt
\notes.txt|INSTALL/notes.txt
notes.txt.|INSTALL/notes.txt
notes.txt |INSTALL/notes.txt
*.*|INSTALL/notes.txt
platforms\custom.dl?|INSTALL/platforms/custom.dll
platforms\\custom.dll|INSTALL/platforms/custom.dll
..\victim-last.txt|PROGRAMS/victim-last.txt
LINES

# Puts the victims in place (each file holding "someone else's") and the planted lines into the
# list of the install in DIR, around the lines the installer wrote.
plant_record() {
  local victim
  for victim in "${victims[@]}"; do
    if [[ "$victim" = */ ]]; then mkdir -p "$victim"; else echo "someone else's" >"$victim"; fi
  done
  python3 - "$1/installed-files.txt" "${planted_lines[@]}" <<'PY' || fatal "could not plant lines in $1/installed-files.txt"
import sys
path, lines = sys.argv[1], sys.argv[2:]
with open(path, encoding="utf-16", newline="") as record:
    written = record.read()
with open(path, "w", encoding="utf-16-le", newline="") as record:
    record.write("\ufeff" + "".join(line + "\r\n" for line in lines[:-1]) + written + lines[-1])
PY
}

# Checks that every victim of the planted lines is still there, unchanged: check_victims AFTER_WHAT.
check_victims() {
  local i victim
  for i in "${!victims[@]}"; do
    victim="${victims[$i]}"
    if [[ "$victim" = */ ]]; then
      [ -d "$victim" ] || fail "$1: the planted line '${planted_lines[$i]}' removed the folder $victim"
    elif ! grep -qx "someone else's" "$victim" 2>/dev/null; then
      fail "$1: the planted line '${planted_lines[$i]}' removed or changed $victim"
    fi
  done
}

# Checks the Start-menu link: the launcher in DIR, started in DIR, with its icon.
check_link() {
  local dir="$1" fields
  fields="$(python3 - "$link" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # target ID list
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if flags & 0x2:  # link info, with the target's local path
    size, _, info_flags, _, base = struct.unpack_from("<5I", data, pos)
    if info_flags & 1:
        print("target=" + data[pos + base:data.index(b"\0", pos + base)].decode("latin-1"))
    pos += size
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        print(name + "=" + data[pos + 2:pos + 2 + 2 * count].decode("utf-16-le").rstrip("\0"))
        pos += 2 + 2 * count
print("icon index=%d" % struct.unpack_from("<i", data, 0x38)[0])
EOF
)" || { fail "the Start-menu link is missing or unreadable"; return; }
  for expected in "target=$dir\\kestrune-launcher.exe" "folder=$dir" "icon=$dir\\kestrune-launcher.exe" "icon index=0"; do
    grep -qxF "$expected" <<<"$fields" || fail "the Start-menu link has no $expected (it has: ${fields//$'\n'/, })"
  done
  grep -q "^arguments=." <<<"$fields" && fail "the Start-menu link passes arguments"
}

# A fresh install.
run "$setup1" /S || fatal "the 1.0.0 installer failed (status $?)"
check_installed "$stage1" "$install" "1.0.0"
check_entry 1.0.0 "$install_win"
check_link "$install_win"
run "$install_win\\kestrune-launcher.exe" 'C:\started.txt' && [ -f "$WINEPREFIX/drive_c/started.txt" ] ||
  fail "the installed launcher does not start"

# Someone else's files in the install folder, at its top and in one of the launcher's folders.
echo "someone else's" >"$install/notes.txt"
echo "someone else's" >"$install/platforms/custom.dll"

# An upgrade while the launcher runs ends with an error, changing nothing.
run "$install_win\\kestrune-launcher.exe" 'C:\running.txt' 'C:\close.txt' &
running=$!
for _ in $(seq 100); do [ -f "$WINEPREFIX/drive_c/running.txt" ] && break; sleep 0.1; done
[ -f "$WINEPREFIX/drive_c/running.txt" ] || fail "the launcher stand-in did not start"
if run "$setup2" /S; then fail "the installer went on over a running launcher"; fi
check_installed "$stage1" "$install" "over a running launcher" notes.txt platforms/custom.dll
read_entry
# As the launcher starts it to update itself, it waits for the launcher to end (here for less than
# its 60 s), then gives up, changing nothing and starting no second launcher.
relaunched="$WINEPREFIX/drive_c/relaunched.txt"
if run "$setup2" /S /RELAUNCH /WAIT=2; then fail "the update went on over a launcher that never ended"; fi
check_installed "$stage1" "$install" "an update over a launcher that never ended" notes.txt platforms/custom.dll
[ -e "$relaunched" ] && fail "the update started a second launcher beside the one that never ended"
touch "$WINEPREFIX/drive_c/close.txt"
wait "$running"

# Waits until the installer started the launcher again, then checks that it did so in the install
# folder with the environment it was given: check_relaunched WHAT.
check_relaunched() {
  for _ in $(seq 100); do [ -s "$relaunched" ] && break; sleep 0.1; done
  local seen
  seen="$(iconv -f UTF-16LE -t UTF-8 "$relaunched" 2>/dev/null)" || { fail "$1: the launcher was not started again"; return; }
  [ "$seen" = "$install_win|the player's" ] ||
    fail "$1: the launcher was started again as '$seen', not in '$install_win' with the player's environment"
  rm -f "$relaunched"
}
export KESTRUNE_RELAUNCH_MARK="the player's"

# The program file held as a virus scanner holds it: it is the last file switched, so every other
# one has taken its place when its own rename fails; they all go back, and the old launcher starts.
run "$work/holder.exe" "$install_win\kestrune-launcher.exe" 'C:\held.txt' 'C:\release.txt' &
holder=$!
for _ in $(seq 100); do [ -f "$WINEPREFIX/drive_c/held.txt" ] && break; sleep 0.1; done
[ -f "$WINEPREFIX/drive_c/held.txt" ] || fail "the file holder did not start"
before_switch="$(stat -c %i "$install/libcurl.dll")"
if run "$setup2" /S /RELAUNCH; then fail "the update went on though the program file could not be replaced"; fi
check_installed "$stage1" "$install" "an update undone" notes.txt platforms/custom.dll
# What comes back is the copy the switch kept, another file than the one it replaced: the switch had
# got that far.
[ "$(stat -c %i "$install/libcurl.dll")" != "$before_switch" ] ||
  fail "an update undone: libcurl.dll was never switched, so the program file was not the last"
read_entry
[ "${entry[DisplayVersion]:-}" = 1.0.0 ] || fail "an update undone: the entry's version changed"
check_relaunched "an update undone"
touch "$WINEPREFIX/drive_c/release.txt"
wait "$holder"

# The update as the launcher makes it: started while the launcher ends; 1.0.0's own plug-in goes,
# other people's files stay, and so do the victims of the lines planted in 1.0.0's list.
plant_record "$install"
rm -f "$WINEPREFIX/drive_c/running.txt" "$WINEPREFIX/drive_c/close.txt"
run "$install_win\kestrune-launcher.exe" 'C:\running.txt' 'C:\close.txt' &
running=$!
for _ in $(seq 100); do [ -f "$WINEPREFIX/drive_c/running.txt" ] && break; sleep 0.1; done
run "$setup2" /S /RELAUNCH &
setup=$!
sleep 1
touch "$WINEPREFIX/drive_c/close.txt"
wait "$running"
wait "$setup" || fail "the 1.1.0 installer failed over 1.0.0 (status $?)"
check_installed "$stage2" "$install" "1.1.0 over 1.0.0" notes.txt platforms/custom.dll
check_relaunched "1.1.0 over 1.0.0"
unset KESTRUNE_RELAUNCH_MARK
check_victims "the upgrade"
check_entry 1.1.0 "$install_win"
check_link "$install_win"
check_signed "$install/$uninstaller"
check_signed "$install/kestrune-launcher.exe"

# Uninstalling as Apps & features does (the uninstaller runs from a copy and returns at once):
# the launcher's files, link and entry go; the player's settings and game, and other files, stay.
mkdir -p "$profile/AppData/Roaming/Kestrune" "$profile/AppData/Local/Kestrune"
echo '{"language": "fr"}' >"$profile/AppData/Roaming/Kestrune/launcher_config.json"
echo "the game" >"$profile/AppData/Local/Kestrune/Kestrune.exe"
plant_record "$install"
run "$install/$uninstaller" /S || fail "the uninstaller failed (status $?)"
timeout 60 wineserver -w || fail "Wine did not finish after the uninstall"
check_victims "the uninstall"
left="$(listing "$install" 2>/dev/null | tr '\n' ' ')"
[ "$left" = "notes.txt platforms platforms/custom.dll " ] ||
  fail "after the uninstall the install folder holds '$left', not only the other files (notes.txt, platforms/custom.dll)"
[ -e "$link" ] && fail "the uninstall left the Start-menu link"
run reg query "$key" >/dev/null && fail "the uninstall left the uninstall entry"
grep -qx '{"language": "fr"}' "$profile/AppData/Roaming/Kestrune/launcher_config.json" 2>/dev/null ||
  fail "the uninstall touched the player's settings"
grep -qx "the game" "$profile/AppData/Local/Kestrune/Kestrune.exe" 2>/dev/null || fail "the uninstall touched the game"

# Wine quotes each argument it is given, and NSIS takes /D= only unquoted (spaces and all), as
# cmd passes it on.
cp "$setup2" "$WINEPREFIX/drive_c/kestrune-setup.exe"

# Folders that are neither empty nor the launcher's: the silent install fails and writes nothing, so
# another program's files of the launcher's names are neither replaced nor listed as the launcher's.
# folder below C:\ | what it holds (a trailing / makes a folder; "-" makes the folder's path a file)
while IFS='|' read -r folder entries; do
  path="$drive_c/$folder"
  if [ "$entries" = - ]; then
    echo "someone else's" >"$path"
  else
    for entry in $entries; do
      mkdir -p "$(dirname "$path/$entry")"
      if [[ "$entry" = */ ]]; then mkdir -p "$path/$entry"; else echo "someone else's $entry" >"$path/$entry"; fi
    done
  fi
  rm -rf "$work/before"
  cp -a "$path" "$work/before"
  if run cmd /c "C:\kestrune-setup.exe /S /D=C:\\$folder"; then
    fail "the installer went on into C:\\$folder, which holds '$entries'"
  fi
  diff -r "$work/before" "$path" >"$work/folder.diff" 2>&1 ||
    fail "the refused install into C:\\$folder changed it: $(head -n 5 "$work/folder.diff")"
  run reg query "$key" >/dev/null && fail "the refused install into C:\\$folder wrote the uninstall entry"
  [ -e "$link" ] && fail "the refused install into C:\\$folder wrote the Start-menu link"
done <<'FOLDERS'
Other Program|kestrune-launcher.exe libcurl.dll platforms/qwindows.dll readme.txt
Saves|saves/
Lookalike|installed-files.txt/ data.bin
notes.txt|-
FOLDERS

# An install into an empty folder of the player's choice, then its uninstall, which removes that
# folder (empty by then); this one runs in place (_?=) so that its status is known.
chosen_win='C:\Games\Kestrune Launcher' chosen="$WINEPREFIX/drive_c/Games/Kestrune Launcher"
mkdir -p "$chosen"
run cmd /c "C:\kestrune-setup.exe /S /D=$chosen_win" || fail "the installer failed with /D= (status $?)"
check_installed "$stage2" "$chosen" "/D="
check_entry 1.1.0 "$chosen_win"
check_link "$chosen_win"
cp "$chosen/$uninstaller" "$WINEPREFIX/drive_c/kestrune-uninstall.exe"
run cmd /c "C:\kestrune-uninstall.exe /S _?=$chosen_win" || fail "the uninstaller failed in place (status $?)"
[ -e "$chosen" ] && fail "the uninstall left the chosen folder: $(listing "$chosen" | tr '\n' ' ')"
[ -e "$link" ] && fail "the uninstall of the chosen folder left the Start-menu link"
run reg query "$key" >/dev/null && fail "the uninstall of the chosen folder left the uninstall entry"

[ "$failures" = 0 ] || exit 1
echo "installer: all checks passed"
