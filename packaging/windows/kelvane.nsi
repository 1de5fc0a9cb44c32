; The Windows installer of Kelvane, built on Linux by makensis (packaging/windows/installer.cmake
; passes the files and the version):
;   makensis -DVERSION=1.0.16 -DEXE=kelvane.exe -DCOM=kelvane.com -DINI=KELVANE.INI
;            -DREADME=README.md -DLICENSE=LICENSE -DOUTFILE=kelvane-1.0.16-win64-setup.exe
;            kelvane.nsi
;
; It installs kelvane.exe (the window program), kelvane.com (its console twin), the README and
; the licence to Program Files\Kelvane. It is installed for the installing user unless the
; component "For every user of this PC" is chosen (/ALLUSERS in a silent install, /S). The
; sample KELVANE.INI goes where that user can edit it, %APPDATA%\Kelvane\, or for every user
; to %PROGRAMDATA%\Kelvane\ (which the users may change), only where no KELVANE.INI is there
; yet: an existing file is the user's configuration and is never replaced. The Start menu gets
; Kelvane and "Edit KELVANE.INI", which opens the file that Kelvane reads in Notepad.
; "Start Kelvane at logon" is offered as a component (off by default; /LOGON selects it in a
; silent install), written for the installing user (HKCU) or, for every user, the machine
; (HKLM). The uninstaller removes what the installer put there, the Start menu entries, the
; logon entry and the Add/Remove Programs entry; it removes KELVANE.INI only while it is still
; the untouched sample.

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

; The folder of the sample and the INI file that Kelvane reads once installed.
Var IniFolder
Var IniPath

Section "Kelvane" SecProgram
  SectionIn RO
  Call InstallProgram
SectionEnd

; The Start menu entries, the settings and the logon entry for every user of the machine
; instead of the installing user alone.
Section /o "For every user of this PC" SecAllUsers
SectionEnd

Section /o "Start Kelvane at logon" SecLogon
  ${If} ${SectionIsSelected} ${SecAllUsers}
    WriteRegStr HKLM "${RUN_KEY}" "Kelvane" '"$INSTDIR\kelvane.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "Kelvane"
  ${Else}
    WriteRegStr HKCU "${RUN_KEY}" "Kelvane" '"$INSTDIR\kelvane.exe"'
    DeleteRegValue HKLM "${RUN_KEY}" "Kelvane"
  ${EndIf}
SectionEnd

; A later install without the option leaves no logon entry behind.
Section "-logon entry off"
  ${IfNot} ${SectionIsSelected} ${SecLogon}
    DeleteRegValue HKCU "${RUN_KEY}" "Kelvane"
    DeleteRegValue HKLM "${RUN_KEY}" "Kelvane"
  ${EndIf}
SectionEnd

; The program section's work, after every section so that it can ask about the others.
Function InstallProgram
  ${If} ${SectionIsSelected} ${SecAllUsers}
    SetShellVarContext all
    WriteRegDWORD HKLM "${STATE_KEY}" "AllUsers" 1
  ${Else}
    SetShellVarContext current
    WriteRegDWORD HKLM "${STATE_KEY}" "AllUsers" 0
  ${EndIf}
  ; The Start menu entries of an earlier install for the other set of users go.
  Call RemoveOtherShortcuts

  SetOutPath "$INSTDIR"
  File "/oname=kelvane.exe" "${EXE}"
  File "/oname=kelvane.com" "${COM}"
  File "/oname=README.md" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"

  ; Kelvane reads a KELVANE.INI beside the program first. An earlier version put the sample
  ; there: still untouched, it goes; changed by the user, it stays the file Kelvane reads.
  ReadRegStr $2 HKLM "${STATE_KEY}" "SampleIni"
  ReadRegStr $3 HKLM "${STATE_KEY}" "SampleIniTime"
  ${If} $2 == ""
  ${AndIf} $3 != ""
    StrCpy $2 "$INSTDIR\KELVANE.INI"
  ${EndIf}
  ${If} $2 == "$INSTDIR\KELVANE.INI"
    Push $2
    Push $3
    Call DeleteIfUntouched
  ${EndIf}

  ${If} ${FileExists} "$INSTDIR\KELVANE.INI"
    StrCpy $IniPath "$INSTDIR\KELVANE.INI"
  ${Else}
    ; $APPDATA is the user's roaming folder, or for every user the machine's ProgramData.
    StrCpy $IniFolder "$APPDATA\Kelvane"
    StrCpy $IniPath "$IniFolder\KELVANE.INI"
    CreateDirectory "$IniFolder"
    ${If} ${SectionIsSelected} ${SecAllUsers}
      ; ProgramData lets only the creator change what is made there: every user may.
      nsExec::Exec '"$SYSDIR\icacls.exe" "$IniFolder" /grant *S-1-5-32-545:(OI)(CI)M'
      Pop $0
    ${EndIf}
    ; The sample only where the user has no configuration yet. Its path and time stamp, kept
    ; in the registry, tell the uninstaller later whether the file is still the untouched
    ; sample.
    ${IfNot} ${FileExists} "$IniPath"
      SetOutPath "$IniFolder"
      File "/oname=KELVANE.INI" "${INI}"
      GetFileTime "$IniPath" $0 $1
      WriteRegStr HKLM "${STATE_KEY}" "SampleIni" "$IniPath"
      WriteRegStr HKLM "${STATE_KEY}" "SampleIniTime" "$0 $1"
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${STATE_KEY}" "InstallDir" "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Kelvane.lnk" "$INSTDIR\kelvane.exe"
  CreateShortcut "$SMPROGRAMS\Edit KELVANE.INI.lnk" "$WINDIR\notepad.exe" '"$IniPath"'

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
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "kelvane.exe, kelvane.com for the console, the README, the licence and, where none is there yet, a sample KELVANE.INI in your application data."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAllUsers} "The Start menu entries, the logon start and the sample KELVANE.INI (in ProgramData) for every user of this PC."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} "Starts Kelvane when you log on to Windows (every user, with the option above)."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOGON" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecLogon}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/ALLUSERS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAllUsers}
  ${EndIf}
FunctionEnd

; Deletes the file at the path under the top of the stack while its time stamp is the one
; below it ("high low", as GetFileTime gives it): the sample the installer put there, untouched.
!macro DELETE_IF_UNTOUCHED un
Function ${un}DeleteIfUntouched
  Exch $1  ; the time stamp
  Exch
  Exch $0  ; the path
  Push $2
  Push $3
  ${If} $1 != ""
  ${AndIf} ${FileExists} "$0"
    GetFileTime "$0" $2 $3
    ${If} "$2 $3" == $1
      Delete "$0"
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $0
  Pop $1
FunctionEnd
!macroend
!insertmacro DELETE_IF_UNTOUCHED ""
!insertmacro DELETE_IF_UNTOUCHED "un."

; Removes the Start menu entries of the context that is not the current one.
!macro REMOVE_OTHER_SHORTCUTS un
Function ${un}RemoveOtherShortcuts
  ${If} ${SectionIsSelected} ${SecAllUsers}
    SetShellVarContext current
  ${Else}
    SetShellVarContext all
  ${EndIf}
  Delete "$SMPROGRAMS\Kelvane.lnk"
  Delete "$SMPROGRAMS\Edit KELVANE.INI.lnk"
  ${If} ${SectionIsSelected} ${SecAllUsers}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_OTHER_SHORTCUTS ""

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\kelvane.com"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  ; The sample goes only while its time stamp is the one it was installed with; a file the
  ; user changed, or had before, stays. An earlier version kept no path: its sample was
  ; beside the program.
  ReadRegStr $2 HKLM "${STATE_KEY}" "SampleIni"
  ReadRegStr $3 HKLM "${STATE_KEY}" "SampleIniTime"
  ${If} $2 == ""
    StrCpy $2 "$INSTDIR\KELVANE.INI"
  ${EndIf}
  Push $2
  Push $3
  Call un.DeleteIfUntouched
  ${GetParent} $2 $4
  ${If} $4 != "$INSTDIR"
    RMDir "$4"  ; only when empty
  ${EndIf}
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty

  ; The Start menu entries of both the installing user and every user.
  ${ForEach} $0 0 1 + 1
    ${If} $0 == 0
      SetShellVarContext current
    ${Else}
      SetShellVarContext all
    ${EndIf}
    Delete "$SMPROGRAMS\Kelvane.lnk"
    Delete "$SMPROGRAMS\Edit KELVANE.INI.lnk"
  ${Next}
  DeleteRegValue HKCU "${RUN_KEY}" "Kelvane"
  DeleteRegValue HKLM "${RUN_KEY}" "Kelvane"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${STATE_KEY}"
SectionEnd
