; The Windows installer of Shelfwatch (NSIS 3, 64-bit Unicode stub).
; makensis -DVERSION=x.y.z -DSTAGE=<folder of the programs> -DOUTFILE=<setup.exe> [-DGUI] shelfwatch.nsi
; Installs into Program Files, adds a Start-menu entry and registers the
; uninstaller with Windows; "setup.exe /S" installs silently. The program's data
; goes to the user's %APPDATA%\Shelfwatch (the program sees uninstall.exe beside
; itself and knows it is installed).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

Name "Shelfwatch"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Shelfwatch"
InstallDirRegKey HKLM "Software\Shelfwatch" "InstallDir"
RequestExecutionLevel admin
Icon "${__FILEDIR__}/shelfwatch.ico"
UninstallIcon "${__FILEDIR__}/shelfwatch.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Shelfwatch"
VIAddVersionKey "FileDescription" "Shelfwatch setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Shelfwatch developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Shelfwatch"
!ifdef GUI
  !define START_TARGET "$INSTDIR\shelfwatch.exe"
!else
  !define START_TARGET "$INSTDIR\shelfwatch-cli.exe"
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Shelfwatch"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  File "/oname=shelfwatch.ico" "${__FILEDIR__}/shelfwatch.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Shelfwatch"
  CreateShortcut "$SMPROGRAMS\Shelfwatch\Shelfwatch.lnk" "${START_TARGET}" "" "$INSTDIR\shelfwatch.ico" 0
  WriteRegStr HKLM "Software\Shelfwatch" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Shelfwatch"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Shelfwatch developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\shelfwatch.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Shelfwatch\Shelfwatch.lnk"
  RMDir "$SMPROGRAMS\Shelfwatch"
  ; Only what the installer put there; the user's data lives in %APPDATA%.
  RMDir /r "$INSTDIR\res"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\shelfwatch.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Shelfwatch"
SectionEnd
