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
; an upgrade and the uninstaller remove exactly those. Nothing else goes: a player may have chosen a
; folder that holds other things, and the settings (%APPDATA%) and the game are the player's.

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

  ; Removes what installed-files.txt lists, line by line (a folder comes after its contents, and
  ; goes only when empty), then the list itself.
  Function ${UN}RemoveRecorded
    Push $0
    Push $1
    Push $2
    ClearErrors
    FileOpen $0 "$INSTDIR\${RECORD}" r
    ${IfNot} ${Errors}
      ${Do}
        ClearErrors
        FileReadUTF16LE $0 $1
        ${If} ${Errors}
          ${ExitDo}
        ${EndIf}
        ${Do}
          StrCpy $2 $1 1 -1
          ${If} $2 != "$\r"
          ${AndIf} $2 != "$\n"
            ${ExitDo}
          ${EndIf}
          StrCpy $1 $1 -1
        ${Loop}
        ${If} $1 == ""
          ${Continue}
        ${ElseIf} $2 == "\"
          RMDir "$INSTDIR\$1"
        ${Else}
          Delete "$INSTDIR\$1"
        ${EndIf}
      ${Loop}
      FileClose $0
      Delete "$INSTDIR\${RECORD}"
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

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
      ; A file of that name left by an install that kept no list.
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
  Call EnsureLauncherClosed
  ; The previous version's files go first, so that none it alone had (a Qt plug-in) outlives it.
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
