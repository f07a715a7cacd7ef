; The Windows installer, built by makensis on Linux (scripts/release.sh):
;   makensis -DVERSION=<x.y.z> -DSTAGE=<portable folder> -DICON=<.ico> -DOUTFILE=<Setup.exe> Vesperine.nsi
; STAGE is the Windows build's portable folder (cmake --install --component portable). The VST3
; bundle goes where every host looks, the programs and texts under Program Files\HALVORN\Vesperine.
; Presets in Documents\HALVORN\Vesperine belong to the user: nothing here touches them.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh

!define PRODUCT "Vesperine"
!define PUBLISHER "HALVORN"
!define WEBSITE "https://halvorn.invalid/plugins/vesperine"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
; An update goes where the installed version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}, GNU GPL v3 or later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} by ${PUBLISHER}:$\r$\n$\r$\n\
  - the VST3 plug-in in ${VST3_FOLDER}, where every VST3 host finds it,$\r$\n\
  - the Standalone program and the command-line renderer in the folder you choose next.$\r$\n$\r$\n\
  An installed older version is replaced. Close your audio host before you continue."
!define MUI_FINISHPAGE_RUN "$INSTDIR\Vesperine.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the ${PRODUCT} Standalone"
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Vesperine"
    SetShellVarContext all

    ; The bundle is replaced whole, so nothing of an older version stays inside it.
    RMDir /r "${VST3_FOLDER}\Vesperine.vst3"
    SetOutPath "${VST3_FOLDER}"
    File /r "${STAGE}/Vesperine.vst3"

    SetOutPath "$INSTDIR"
    File "${STAGE}/Vesperine.exe"
    File "${STAGE}/vesperine-render.exe"
    File "${STAGE}/LICENSE.txt"
    File "${STAGE}/THIRD-PARTY-NOTICES.txt"
    File "${STAGE}/CHANGELOG.md"
    File "/oname=Vesperine.ico" "${ICON}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Vesperine.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vesperine.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${VST3_FOLDER}\Vesperine.vst3" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    RMDir /r "${VST3_FOLDER}\Vesperine.vst3"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\Vesperine.exe"
    Delete "$INSTDIR\vesperine-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\CHANGELOG.md"
    Delete "$INSTDIR\Vesperine.ico"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ${GetParent} "$INSTDIR" $0
    RMDir "$0" ; the maker's folder, when nothing else is left in it
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
