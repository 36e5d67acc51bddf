; The Windows installer of the Kestrune Launcher: a per-user install, without administrator rights,
; of a staged folder (kestrune-launcher.exe, its DLLs, the Qt plug-in folders and resources/).
;
;   makensis -DSTAGE=<staged folder> -DVERSION=<x.y.z> -DICON=<resources/logo.ico>
;            "-DOUTFILE=<Kestrune Launcher Setup x.y.z.exe>" [-DSIGN=<command>] installer.nsi
;
; (/D instead of -D with makensis on Windows.) Run makensis in a UTF-8 locale (LC_ALL=C.UTF-8):
; Debian's crashes on a non-ASCII file name in the stage otherwise.
; SIGN, when given, runs as `SIGN "<file>"` on the uninstaller before it is packed in and on the
; finished installer (e.g. -DSIGN=scripts/sign-windows), so that both ship signed.
;
; The setup program takes /S (silent: nothing asks, errors end it with a non-zero exit code) and
; /D=<folder> (last, unquoted, as NSIS wants). The default folder is the one of the previous
; install, else %LOCALAPPDATA%\Programs\Kestrune Launcher.
;
; The installer writes down every file and folder it puts in the install folder (installed-files.txt);
; an upgrade and the uninstaller remove exactly those, and follow no line of that list that would reach
; outside the folder. Nothing else goes: what the player put there later, the settings (%APPDATA%) and
; the game are the player's. It installs only into an empty or new folder, or over its own earlier
; install: in any other folder, the list would name another program's files of the same names.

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

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Tavlen"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) Tavlen"

Var Record ; handle of installed-files.txt while the installer writes it

; Installer and uninstaller each need their own copy of a function (the latter named un.*).
!macro SHARED_FUNCTIONS UN
  ; Windows refuses to open a running program for writing: ask to close the launcher, and in
  ; silent mode (or on Cancel) end with an error before anything is changed.
  Function ${UN}EnsureLauncherClosed
    Push $0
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
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherRunning)" /SD IDCANCEL IDRETRY +2
      Abort "$(LauncherStillRunning)"
    ${Loop}
    Pop $0
  FunctionEnd

  ; Removes what installed-files.txt lists, line by line (a folder comes after its contents, and goes
  ; only when empty). The list itself stays: it marks the folder as the launcher's (RefuseOtherFolder),
  ; so a run cut short after this still finds the folder its own; the installer writes the new list over
  ; it, the uninstaller deletes it last. The list is a plain file that other programs can write too, so
  ; a line is followed only if this installer could have written it: a path below $INSTDIR of names
  ; Windows accepts. A line that starts at a root (a drive, "\", a UNC path), climbs (".."), holds a
  ; wildcard or another character refused in names, has an empty name or one ending in a dot or a space
  ; (which covers "." and ".."), or is too long to be held whole, is skipped. The list is read one
  ; UTF-16 unit at a time, so that each character is judged by its code.
  Function ${UN}RemoveRecorded
    Push $0 ; the list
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
    FileOpen $0 "$INSTDIR\${RECORD}" r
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
            ${If} $4 == "\"
              RMDir "$INSTDIR\$3"
            ${Else}
              Delete "$INSTDIR\$3"
            ${EndIf}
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
  FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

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

; Moves the extracted files under the relative folder on the stack ("" or "name\") into $INSTDIR and
; writes each down, a folder after its contents. Each entry leaves the extracted copy as it is
; handled, so the search starts afresh each time instead of walking a folder that changes under it.
Function MoveStaged
  Exch $0 ; relative folder
  Push $1 ; search handle
  Push $2 ; entry name
  Push $3 ; entry path relative to the stage and to $INSTDIR
  ${Do}
    FindFirst $1 $2 "$PLUGINSDIR\stage\$0*"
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
    ${If} ${FileExists} "$PLUGINSDIR\stage\$3\*.*"
      CreateDirectory "$INSTDIR\$3"
      Push "$3\"
      Call MoveStaged
      ClearErrors
      RMDir "$PLUGINSDIR\stage\$3"
      ${If} ${Errors}
        Abort "$(CannotWrite) $INSTDIR\$3"
      ${EndIf}
      FileWriteUTF16LE $Record "$3\$\r$\n"
    ${Else}
      ; A file of that name that the list does not name: an install cut short between the move
      ; and the line that records it, or a file the player put in the launcher's folder.
      Delete "$INSTDIR\$3"
      ClearErrors
      Rename "$PLUGINSDIR\stage\$3" "$INSTDIR\$3"
      ${If} ${Errors}
        Abort "$(CannotWrite) $INSTDIR\$3"
      ${EndIf}
      DetailPrint "$INSTDIR\$3"
      FileWriteUTF16LE $Record "$3$\r$\n"
    ${EndIf}
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "-${APP_NAME}" SecLauncher
  Call RefuseOtherFolder
  Call EnsureLauncherClosed
  ; The previous version's files go first, so that none it alone had (a Qt plug-in) outlives it;
  ; its list stays until the new one is written over it.
  Call RemoveRecorded

  InitPluginsDir
  SetOutPath "$PLUGINSDIR\stage"
  SetDetailsPrint textonly
  File /r "${STAGE}\*"
  SetDetailsPrint both

  CreateDirectory "$INSTDIR"
  ClearErrors
  FileOpen $Record "$INSTDIR\${RECORD}" w
  ${If} ${Errors}
    Abort "$(CannotWrite) $INSTDIR\${RECORD}"
  ${EndIf}
  FileWriteUTF16LE /BOM $Record ""
  Push ""
  Call MoveStaged
  FileClose $Record

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcut's working folder, and the finish page's for starting the launcher.
  SetOutPath "$INSTDIR"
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
  Call un.RemoveRecorded
  Delete "$INSTDIR\${UNINSTALLER}"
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
