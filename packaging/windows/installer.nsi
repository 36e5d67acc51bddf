; The Windows installer of the Kestrune Launcher: a per-user install, without administrator rights,
; of a staged folder (kestrune-launcher.exe, its DLLs, the Qt plug-in folders and resources/).
;
;   makensis -DSTAGE=<staged folder> -DVERSION=<x.y.z> -DICON=<resources/logo.ico>
;            "-DOUTFILE=<Kestrune Launcher Setup x.y.z.exe>" [-DFILE_VERSION=<a.b.c.d>]
;            [-DSIGN=<command>] installer.nsi
;
; (/D instead of -D with makensis on Windows.) Run makensis in a UTF-8 locale (LC_ALL=C.UTF-8):
; Debian's crashes on a non-ASCII file name in the stage otherwise. FILE_VERSION, the four numbers of
; the version resource, defaults to VERSION followed by ".0".
; SIGN, when given, runs as `SIGN "<file>"` on the uninstaller before it is packed in and on the
; finished installer (e.g. -DSIGN=scripts/sign-windows), so that both ship signed.
;
; The setup program takes /S (silent: nothing asks, errors end it with a non-zero exit code) and
; /D=<folder> (last, unquoted, as NSIS wants). The default folder is the one of the previous
; install, else %LOCALAPPDATA%\Programs\Kestrune Launcher. The launcher updates itself by starting
; it as `/S /RELAUNCH /D=<its program folder>`: /RELAUNCH waits up to 60 s (/WAIT=<seconds> says how
; long) for the launcher of that folder to end, and when done starts the launcher there again, also
; after a failure, unless it never ended.
;
; The installer writes down every file and folder it puts in the install folder (installed-files.txt);
; an upgrade and the uninstaller remove exactly those, and follow no line of that list that would reach
; outside the folder. Nothing else goes: what the player put there later, the settings (%APPDATA%) and
; the game are the player's. It installs only into an empty or new folder, or over its own earlier
; install: in any other folder, the list would name another program's files of the same names.
;
; An install never leaves the folder without a launcher that starts. The new version is first
; extracted whole into .kestrune-update\new inside the install folder (so on its volume), then
; switched file by file: each old file copied into .kestrune-update\old, the new one renamed over it
; in one step, the program file last, then what only the old version had moved into old\ too. The
; switch is under way while .kestrune-update\installed-files.txt (the new list, written as the files
; take their places) exists; renaming it over installed-files.txt commits it. A failed rename undoes
; the switch from old\, and every run (installer or uninstaller) first undoes a switch that a kill
; cut short and removes what such a run left (docs/packaging.md says what holds at each point).

!macro REQUIRE_DEFINE NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: makensis -DSTAGE=... -DVERSION=x.y.z -DOUTFILE=... -DICON=... installer.nsi"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE STAGE
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE OUTFILE
!insertmacro REQUIRE_DEFINE ICON

Unicode true
; The launcher is a 64-bit program; a 64-bit installer also sees the same registry and folders.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define APP_NAME "Kestrune Launcher"
!define APP_EXE "kestrune-launcher.exe"
!define UNINSTALLER "Uninstall Kestrune Launcher.exe"
!define RECORD "installed-files.txt"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneLauncher"
!define SHORTCUT "$SMPROGRAMS\Kestrune Launcher.lnk"
; What an upgrade works in, inside the install folder (see above).
!define UPDATE_DIR "$INSTDIR\.kestrune-update"
!define NEW "${UPDATE_DIR}\new"
!define OLD "${UPDATE_DIR}\old"
!define NEW_RECORD "${UPDATE_DIR}\${RECORD}"
!ifndef FILE_VERSION
  !define FILE_VERSION "${VERSION}.0"
!endif

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "TextFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RefuseOtherFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"

LangString LauncherRunning ${LANG_ENGLISH} "Kestrune Launcher is open ($INSTDIR\${APP_EXE}). Close it, then choose Retry."
LangString LauncherRunning ${LANG_FRENCH} "Kestrune Launcher est ouvert ($INSTDIR\${APP_EXE}). Fermez-le, puis choisissez Recommencer."
LangString LauncherStillRunning ${LANG_ENGLISH} "Kestrune Launcher is still open."
LangString LauncherStillRunning ${LANG_FRENCH} "Kestrune Launcher est toujours ouvert."
LangString FolderTaken ${LANG_ENGLISH} "$INSTDIR is not empty, and no earlier Kestrune Launcher install is there. Choose an empty or new folder, so that the launcher's files never mix with another program's."
LangString FolderTaken ${LANG_FRENCH} "$INSTDIR n'est pas vide, et aucune installation précédente de Kestrune Launcher ne s'y trouve. Choisissez un dossier vide ou nouveau, pour que les fichiers du launcher ne se mêlent jamais à ceux d'un autre programme."
LangString CannotWrite ${LANG_ENGLISH} "Could not write"
LangString CannotWrite ${LANG_FRENCH} "Impossible d'écrire"
LangString RolledBack ${LANG_ENGLISH} "the installed version stays"
LangString RolledBack ${LANG_FRENCH} "la version installée reste"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Tavlen"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) Tavlen"

Var Record ; handle of the new installed-files.txt while an upgrade writes it
Var Failed ; what a switch or an undo could not handle; "" while all goes well
Var Result ; what a Windows call returned
Var Began ; "1" once the folder is known to be the launcher's and the launcher has ended
Var Relaunch ; "1": start the launcher when done (/RELAUNCH); "" when it never ended
Var WaitQuarters ; how long to wait for the launcher to end, in quarter seconds

; Renames FROM over TO in one step (replacing TO, flushed before it returns); the error flag says
; it failed.
!macro REPLACE_FILE FROM TO
  ClearErrors
  System::Call 'kernel32::MoveFileExW(w "${FROM}", w "${TO}", i 9) i .s'
  Pop $Result
  ${If} $Result = 0
    SetErrors
  ${EndIf}
!macroend

; Installer and uninstaller each need their own copy of a function (the latter named un.*).
!macro SHARED_FUNCTIONS UN
  ; Windows refuses to open a running program for writing: that is how the launcher of the folder is
  ; known to run. Wait for it to end as long as asked (/RELAUNCH: it is ending by itself), then ask
  ; to close it, and in silent mode (or on Cancel) end with an error before anything is changed.
  Function ${UN}EnsureLauncherClosed
    Push $0
    Push $1 ; quarter seconds left to wait
    StrCpy $1 $WaitQuarters
    ${Do}
      ${IfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
        ${ExitDo}
      ${EndIf}
      ClearErrors
      FileOpen $0 "$INSTDIR\${APP_EXE}" a
      ${IfNot} ${Errors}
        FileClose $0
        ${ExitDo}
      ${EndIf}
      ${If} $1 > 0
        IntOp $1 $1 - 1
        Sleep 250
      ${Else}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherRunning)" /SD IDCANCEL IDRETRY retry
        ; It still runs: starting another one would show the player two.
        StrCpy $Relaunch ""
        Abort "$(LauncherStillRunning)"
        retry:
      ${EndIf}
    ${Loop}
    Pop $1
    Pop $0
  FunctionEnd

  ; Calls the function whose address is on the stack with each line of the list below it in $R9, as
  ; written ("\" last for a folder; a folder comes after its contents). The list is a plain file that
  ; other programs can write too, so a line is passed on only if this installer could have written
  ; it: a path below $INSTDIR of names Windows accepts. A line that starts at a root (a drive, "\", a
  ; UNC path), climbs (".."), holds a wildcard or another character refused in names, has an empty
  ; name or one ending in a dot or a space (which covers "." and ".."), or is too long to be held
  ; whole, is skipped. The list is read one UTF-16 unit at a time, so that each character is judged by
  ; its code. The function called keeps $0 to $8.
  Function ${UN}ForEachRecorded
    Exch $8 ; the function
    Exch
    Exch $0 ; the list's path, then its handle
    Push $1 ; the code read, -1 at the end of the list
    Push $2 ; its character
    Push $3 ; the line so far
    Push $4 ; the line's last character; "\" at its start, so that a leading "\" is an empty name
    Push $5 ; "skip" once the line is refused
    Push $6 ; the line's length
    Push $7 ; the most it may have, so that "$INSTDIR\<line>" is never cut short
    StrLen $7 "$INSTDIR\"
    IntOp $7 ${NSIS_MAX_STRLEN} - $7
    IntOp $7 $7 - 1
    ClearErrors
    FileOpen $0 $0 r
    ${IfNot} ${Errors}
      ; The byte order mark the installer writes first.
      FileReadWord $0 $1
      ${If} $1 <> 0xFEFF
        FileSeek $0 0 SET
      ${EndIf}
      ; As if an empty line had just ended.
      StrCpy $1 10
      StrCpy $3 ""
      ${Do}
        ${If} $1 = 13
        ${OrIf} $1 = 10
        ${OrIf} $1 = -1
          ${If} $3 != ""
          ${AndIf} $5 == ""
          ${AndIf} $4 != "."
          ${AndIf} $4 != " "
            StrCpy $R9 $3
            Call $8
          ${EndIf}
          ${If} $1 = -1
            ${ExitDo}
          ${EndIf}
          StrCpy $3 ""
          StrCpy $4 "\"
          StrCpy $5 ""
          StrCpy $6 0
        ${Else}
          IntFmt $2 "%c" $1
          ${If} $1 < 32
          ${OrIf} $1 = 34
          ${OrIf} $2 == "*"
          ${OrIf} $2 == "/"
          ${OrIf} $2 == ":"
          ${OrIf} $2 == "<"
          ${OrIf} $2 == ">"
          ${OrIf} $2 == "?"
          ${OrIf} $2 == "|"
            StrCpy $5 skip
          ${ElseIf} $2 == "\"
            ${If} $4 == "\"
            ${OrIf} $4 == "."
            ${OrIf} $4 == " "
              StrCpy $5 skip
            ${EndIf}
          ${EndIf}
          IntOp $6 $6 + 1
          ${If} $6 > $7
            StrCpy $5 skip
          ${EndIf}
          StrCpy $3 "$3$2"
          StrCpy $4 $2
        ${EndIf}
        ClearErrors
        FileReadWord $0 $1
        ${If} ${Errors}
          StrCpy $1 -1
        ${EndIf}
      ${Loop}
      FileClose $0
    ${EndIf}
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
    Pop $8
  FunctionEnd

  ; Pushes "1" when the list whose path is below the line on the stack holds that line (letter case
  ; aside, as Windows compares names), else "".
  Function ${UN}InList
    Exch $R5 ; the line
    Exch
    Exch $R6 ; the list's path, then the answer
    Push $R7 ; its handle
    Push $R8 ; a line of it
    Push $R4 ; the byte order mark that starts the list
    IntFmt $R4 "%c" 0xFEFF
    ClearErrors
    FileOpen $R7 $R6 r
    StrCpy $R6 ""
    ${IfNot} ${Errors}
      ${Do}
        ClearErrors
        FileReadUTF16LE $R7 $R8
        ${If} ${Errors}
          ${ExitDo}
        ${EndIf}
        ${TrimNewLines} $R8 $R8
        StrCpy $R6 $R8 1
        ${If} $R6 == $R4
          StrCpy $R8 $R8 "" 1
        ${EndIf}
        StrCpy $R6 ""
        ${If} $R8 == $R5
          StrCpy $R6 1
          ${ExitDo}
        ${EndIf}
      ${Loop}
      FileClose $R7
    ${EndIf}
    Pop $R4
    Pop $R8
    Pop $R7
    Pop $R5
    Exch $R6
  FunctionEnd

  ; A line of the new list that the old one lacks (ForEachRecorded), removed by the undo.
  Function ${UN}RemoveAdded
    Push $R0
    Push "$INSTDIR\${RECORD}"
    Push $R9
    Call ${UN}InList
    Pop $R0
    ${If} $R0 == ""
      StrCpy $R0 $R9 1 -1
      ${If} $R0 == "\"
        RMDir "$INSTDIR\$R9"
      ${Else}
        Delete "$INSTDIR\$R9"
        ${If} ${FileExists} "$INSTDIR\$R9"
        ${AndIf} $Failed == ""
          StrCpy $Failed "$INSTDIR\$R9"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    Pop $R0
  FunctionEnd

  ; Puts every file kept in old\ below the relative folder on the stack ("" or "name\") back at its
  ; place. A file that cannot be put back is named in $Failed; the others still go back.
  Function ${UN}RestoreKept
    Exch $0 ; relative folder
    Push $1 ; search handle
    Push $2 ; entry name
    Push $3 ; entry path relative to old\ and to $INSTDIR
    ClearErrors
    FindFirst $1 $2 "${OLD}\$0*"
    ${DoUntil} $2 == ""
      ${If} $2 != "."
      ${AndIf} $2 != ".."
        StrCpy $3 "$0$2"
        ${If} ${FileExists} "${OLD}\$3\*.*"
          Push "$3\"
          Call ${UN}RestoreKept
        ${Else}
          ; Its folder may have gone with the old version's (RetireOldOnly).
          ${GetParent} "$INSTDIR\$3" $Result
          CreateDirectory $Result
          !insertmacro REPLACE_FILE "${OLD}\$3" "$INSTDIR\$3"
          ${If} ${Errors}
          ${AndIf} $Failed == ""
            StrCpy $Failed "$INSTDIR\$3"
          ${EndIf}
        ${EndIf}
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; Undoes a switch that failed or was cut short: the files that only the new version has go, then
  ; every file kept in old\ goes back to its place; the old list never left. What cannot be undone
  ; now is named in $Failed, and .kestrune-update stays for the next run, which undoes it again.
  Function ${UN}Rollback
    Push $0
    StrCpy $Failed ""
    Push "${NEW_RECORD}"
    GetFunctionAddress $0 ${UN}RemoveAdded
    Push $0
    Call ${UN}ForEachRecorded
    Push ""
    Call ${UN}RestoreKept
    ${If} $Failed == ""
      RMDir /r "${UPDATE_DIR}"
    ${EndIf}
    Pop $0
  FunctionEnd

  ; What an earlier run left in .kestrune-update: a switch under way is undone, anything else (a
  ; partial extraction, the old files of a committed switch) removed.
  Function ${UN}Recover
    StrCpy $Failed ""
    ; Nowhere in the install folder, which an uninstall removes too (Windows keeps a current folder).
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    ${If} ${FileExists} "${NEW_RECORD}"
      Call ${UN}Rollback
    ${ElseIf} ${FileExists} "${UPDATE_DIR}"
      RMDir /r "${UPDATE_DIR}"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; A line of installed-files.txt removed (ForEachRecorded): a file, or a folder when empty.
Function un.RemoveLine
  Push $R0
  StrCpy $R0 $R9 1 -1
  ${If} $R0 == "\"
    RMDir "$INSTDIR\$R9"
  ${Else}
    Delete "$INSTDIR\$R9"
  ${EndIf}
  Pop $R0
FunctionEnd

; Removes what installed-files.txt lists, line by line. The list itself stays: it marks the folder
; as the launcher's (RefuseOtherFolder), so a run cut short after this still finds the folder its
; own; the uninstaller deletes it last. Only the uninstaller needs it: an upgrade retires the old
; version's files (RetireOldOnly).
Function un.RemoveRecorded
  Push $0
  Push "$INSTDIR\${RECORD}"
  GetFunctionAddress $0 un.RemoveLine
  Push $0
  Call un.ForEachRecorded
  Pop $0
FunctionEnd

; Installs only into an empty or new folder, or into the launcher's own, which holds the list of an
; earlier install (an upgrade, a reinstall, or an install that was cut short). Any other folder holds
; another program's files or the player's: the install would replace those of the same names and
; list them as its own, for the uninstaller to delete. Called as the folder page is left (the player
; chooses again) and as the install starts (a silent install ends there, having written nothing).
Function RefuseOtherFolder
  Push $0 ; search handle
  Push $1 ; what stands in the way, "" when nothing does
  StrCpy $1 ""
  ${If} ${FileExists} "$INSTDIR\${RECORD}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${RECORD}\*.*"
    ; The launcher's own folder.
  ${ElseIf} ${FileExists} "$INSTDIR\*.*"
    FindFirst $0 $1 "$INSTDIR\*.*"
    ${Do}
      ${If} $1 != "."
      ${AndIf} $1 != ".."
        ${ExitDo}
      ${EndIf}
      FindNext $0 $1
    ${Loop}
    FindClose $0
  ${ElseIf} ${FileExists} "$INSTDIR"
    StrCpy $1 "$INSTDIR" ; a file
  ${EndIf}
  ${If} $1 != ""
    Pop $1
    Pop $0
    MessageBox MB_OK|MB_ICONSTOP "$(FolderTaken)" /SD IDOK
    Abort "$(FolderTaken)"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Puts the file whose path is on the stack at the relative path below it, keeping the file it
; replaces: the line first written in the new list (a kill after the rename still finds the file
; listed), the old file copied into old\, then the new one renamed over it in one step, so that the
; path always holds one whole file, old or new. On failure $Failed names the path.
Function PlaceFile
  Exch $1 ; the new file
  Exch
  Exch $0 ; its relative path
  FileWriteUTF16LE $Record "$0$\r$\n"
  ${If} ${FileExists} "$INSTDIR\$0"
    ${GetParent} "${OLD}\$0" $Result
    CreateDirectory $Result
    ; A copy rather than a second link: a file that a virus scanner holds can then still be
    ; left as it is, and its copy deleted.
    System::Call 'kernel32::CopyFileW(w "$INSTDIR\$0", w "${OLD}\$0", i 1) i .s'
    Pop $Result
    ${If} $Result = 0
      StrCpy $Failed "$INSTDIR\$0"
    ${EndIf}
  ${EndIf}
  ${If} $Failed == ""
    !insertmacro REPLACE_FILE "$1" "$INSTDIR\$0"
    ${If} ${Errors}
      StrCpy $Failed "$INSTDIR\$0"
      Delete "${OLD}\$0"
    ${Else}
      DetailPrint "$INSTDIR\$0"
    ${EndIf}
  ${EndIf}
  Pop $0
  Pop $1
FunctionEnd

; Places the extracted files under the relative folder on the stack ("" or "name\") in $INSTDIR
; (PlaceFile), a folder after its contents, until one fails. Each entry leaves the stage as it is
; placed, so the search starts afresh each time instead of walking a folder that changes under it.
Function PlaceStaged
  Exch $0 ; relative folder
  Push $1 ; search handle
  Push $2 ; entry name
  Push $3 ; entry path relative to the stage and to $INSTDIR
  ${Do}
    FindFirst $1 $2 "${NEW}\$0*"
    ${Do}
      ${If} $2 != "."
      ${AndIf} $2 != ".."
        ${ExitDo}
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
    ${If} $2 == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $3 "$0$2"
    ${If} ${FileExists} "${NEW}\$3\*.*"
      CreateDirectory "$INSTDIR\$3"
      Push "$3\"
      Call PlaceStaged
      ${If} $Failed != ""
        ${ExitDo}
      ${EndIf}
      ClearErrors
      RMDir "${NEW}\$3"
      ${If} ${Errors}
        StrCpy $Failed "${NEW}\$3"
        ${ExitDo}
      ${EndIf}
      FileWriteUTF16LE $Record "$3\$\r$\n"
    ${Else}
      Push $3
      Push "${NEW}\$3"
      Call PlaceFile
      ${If} $Failed != ""
        ${ExitDo}
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; A line of the old list that the new one lacks (ForEachRecorded): its file moves into old\, where
; an undo still finds it, and its folder goes when empty. One that stays (held, or a folder holding
; the player's files) stays in the new list, for a later upgrade or the uninstaller.
Function RetireOldOnly
  Push $R0
  Push $R1
  Push "${NEW_RECORD}"
  Push $R9
  Call InList
  Pop $R0
  ${If} $R0 == ""
    StrCpy $R0 $R9 1 -1
    ${If} $R0 == "\"
      RMDir "$INSTDIR\$R9"
    ${ElseIf} ${FileExists} "$INSTDIR\$R9"
      ${GetParent} "${OLD}\$R9" $R0
      CreateDirectory $R0
      !insertmacro REPLACE_FILE "$INSTDIR\$R9" "${OLD}\$R9"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\$R9"
      ClearErrors
      FileOpen $R1 "${NEW_RECORD}" a
      ${IfNot} ${Errors}
        FileSeek $R1 0 END
        FileWriteUTF16LE $R1 "$R9$\r$\n"
        FileClose $R1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; Switches the install folder from the installed version to the one extracted in new\, or, if a
; file cannot take its place, back to the installed one, and ends the install with an error.
Function Switch
  Push $0
  StrCpy $Failed ""
  ClearErrors
  FileOpen $Record "${NEW_RECORD}" w
  ${If} ${Errors}
    Abort "$(CannotWrite) ${NEW_RECORD}"
  ${EndIf}
  FileWriteUTF16LE /BOM $Record ""
  ; The program file goes last: until then the old one starts, beside files each whole.
  ClearErrors
  Rename "${NEW}\${APP_EXE}" "${UPDATE_DIR}\${APP_EXE}"
  ${If} ${Errors}
    StrCpy $Failed "${NEW}\${APP_EXE}"
  ${Else}
    Push ""
    Call PlaceStaged
  ${EndIf}
  ${If} $Failed == ""
    Push "${APP_EXE}"
    Push "${UPDATE_DIR}\${APP_EXE}"
    Call PlaceFile
  ${EndIf}
  FileClose $Record
  ${If} $Failed == ""
    Push "$INSTDIR\${RECORD}"
    GetFunctionAddress $0 RetireOldOnly
    Push $0
    Call ForEachRecorded
    ; The commit: the new list replaces the old one in one rename.
    !insertmacro REPLACE_FILE "${NEW_RECORD}" "$INSTDIR\${RECORD}"
    ${If} ${Errors}
      StrCpy $Failed "$INSTDIR\${RECORD}"
    ${EndIf}
  ${EndIf}
  ${If} $Failed != ""
    StrCpy $0 $Failed
    Call Rollback
    Abort "$(CannotWrite) $0: $(RolledBack)"
  ${EndIf}
  ; The old files: what stays of them (one held open) goes at the next run.
  RMDir /r "${UPDATE_DIR}"
  Pop $0
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RELAUNCH" $1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
    StrCpy $WaitQuarters 240
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/WAIT=" $1
  ${IfNot} ${Errors}
    IntOp $WaitQuarters $1 * 4
  ${EndIf}
FunctionEnd

; With /RELAUNCH the launcher of the folder comes back, old or new, as it is started from its
; shortcuts: in its folder, as the player (this installer never asks for more), with the
; environment the player's launcher gave this installer.
Function Relaunch
  ${If} $Relaunch == 1
  ${AndIf} ${FileExists} "$INSTDIR\${APP_EXE}"
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${APP_EXE}"'
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  Call Relaunch
FunctionEnd

Function .onInstFailed
  ; The stage of a failed extraction goes at once; a switch was already undone (Switch), unless
  ; that failed too: then it is tried again here, and at the next run.
  ${If} $Began == 1
    Call Recover
  ${EndIf}
  Call Relaunch
FunctionEnd

Section "-${APP_NAME}" SecLauncher
  Call EnsureLauncherClosed
  Call RefuseOtherFolder
  StrCpy $Began 1
  CreateDirectory "$INSTDIR"
  Call Recover
  ${If} $Failed != ""
    Abort "$(CannotWrite) $Failed"
  ${EndIf}

  ; The new version whole before any installed file changes, on the install folder's volume, where
  ; each file then takes its place by a rename. A file that cannot be written ends the install.
  AllowSkipFiles off
  SetOutPath "${NEW}"
  SetDetailsPrint textonly
  File /r "${STAGE}\*"
  SetDetailsPrint both
  ClearErrors
  WriteUninstaller "${NEW}\${UNINSTALLER}"
  ${If} ${Errors}
    Abort "$(CannotWrite) ${NEW}\${UNINSTALLER}"
  ${EndIf}
  ; Out of the stage, which the switch removes (Windows keeps a current folder).
  SetOutPath "$INSTDIR"
  Call Switch

  ; In the shortcut's working folder, $INSTDIR, and the finish page's for starting the launcher.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavlen"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecLauncher} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Call un.EnsureLauncherClosed
  ; An upgrade cut short is undone first, so that the list names what is there.
  Call un.Recover
  Call un.RemoveRecorded
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir /r "${UPDATE_DIR}"
  ; Last of the launcher's files: an uninstall cut short leaves a folder that an install still takes
  ; for the launcher's.
  Delete "$INSTDIR\${RECORD}"
  ; The shortcut and the entry belong to the latest install: leave them to another folder's install
  ; that is still there.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  RMDir "$INSTDIR"
SectionEnd
