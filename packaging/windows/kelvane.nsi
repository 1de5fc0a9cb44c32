; The Windows installer of Kelvane, built on Linux by makensis (packaging/windows/installer.cmake
; passes the files and the version):
;   makensis -DVERSION=1.0.16 -DEXE=kelvane.exe -DINI=KELVANE.INI -DREADME=README.md
;            -DOUTFILE=kelvane-1.0.16-win64-setup.exe kelvane.nsi
;
; It installs kelvane.exe and the README to Program Files\Kelvane. The sample KELVANE.INI goes
; beside the program only where no KELVANE.INI is there yet: an existing file is the user's
; configuration and is never replaced. "Start Kelvane at logon" is offered as a component
; (off by default; /LOGON selects it in a silent install, /S). The uninstaller removes what the
; installer put there, the Start menu entry, the logon entry and the Add/Remove Programs entry;
; it removes KELVANE.INI only while it is still the untouched sample.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Kelvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where the installer keeps what the uninstaller needs to know.
!define STATE_KEY "Software\Kelvane"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kelvane"
InstallDirRegKey HKLM "${STATE_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Kelvane" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=kelvane.exe" "${EXE}"
  File "/oname=README.md" "${README}"
  ; The sample only where the user has no configuration yet. Its time stamp, kept in the
  ; registry, tells the uninstaller later whether the file is still the untouched sample.
  ${IfNot} ${FileExists} "$INSTDIR\KELVANE.INI"
    File "/oname=KELVANE.INI" "${INI}"
    GetFileTime "$INSTDIR\KELVANE.INI" $0 $1
    WriteRegStr HKLM "${STATE_KEY}" "SampleIniTime" "$0 $1"
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${STATE_KEY}" "InstallDir" "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Kelvane.lnk" "$INSTDIR\kelvane.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Kelvane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvane.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; For every user of the machine, as the program and its INI are.
Section /o "Start Kelvane at logon" SecLogon
  WriteRegStr HKLM "${RUN_KEY}" "Kelvane" '"$INSTDIR\kelvane.exe"'
SectionEnd

; A later install without the option leaves no logon entry behind.
Section "-logon entry off"
  ${IfNot} ${SectionIsSelected} ${SecLogon}
    DeleteRegValue HKLM "${RUN_KEY}" "Kelvane"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "kelvane.exe, the README and, where none is there yet, a sample KELVANE.INI."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} "Starts Kelvane when a user logs on to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOGON" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecLogon}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\README.md"
  ; The sample goes only while its time stamp is the one it was installed with; a file the
  ; user changed, or had before, stays.
  ReadRegStr $2 HKLM "${STATE_KEY}" "SampleIniTime"
  ${If} $2 != ""
  ${AndIf} ${FileExists} "$INSTDIR\KELVANE.INI"
    GetFileTime "$INSTDIR\KELVANE.INI" $0 $1
    ${If} "$0 $1" == $2
      Delete "$INSTDIR\KELVANE.INI"
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty

  Delete "$SMPROGRAMS\Kelvane.lnk"
  DeleteRegValue HKLM "${RUN_KEY}" "Kelvane"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${STATE_KEY}"
SectionEnd
