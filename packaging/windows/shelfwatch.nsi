; The Windows installer of Shelfwatch (NSIS 3, 64-bit Unicode stub, Modern UI in
; Simplified Chinese).
; makensis -DVERSION=x.y.z -DSTAGE=<folder of the programs> -DOUTFILE=<setup.exe> [-DGUI] shelfwatch.nsi
; Installs into Program Files; the components page offers the Start-menu and the
; desktop shortcuts (both chosen by default, also for "setup.exe /S", the silent
; install). Registers the uninstaller with Windows, with the installed size. The
; program's data goes to the user's %APPDATA%\Shelfwatch (the program sees
; uninstall.exe beside itself and knows it is installed); the uninstaller leaves
; it alone and removes only what the installer put, with the folders the
; installer made for it when they are empty.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "Shelfwatch"
Caption "Shelfwatch ${VERSION} 安装"
UninstallCaption "Shelfwatch ${VERSION} 卸载"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Shelfwatch"
InstallDirRegKey HKLM "Software\Shelfwatch" "InstallDir"
RequestExecutionLevel admin
BrandingText "Shelfwatch ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Shelfwatch"
VIAddVersionKey /LANG=2052 "FileDescription" "Shelfwatch 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Shelfwatch developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Shelfwatch"
!ifdef GUI
  !define START_TARGET "$INSTDIR\shelfwatch.exe"
!else
  !define START_TARGET "$INSTDIR\shelfwatch-cli.exe"
!endif

!define MUI_ICON "${__FILEDIR__}/shelfwatch.ico"
!define MUI_UNICON "${__FILEDIR__}/shelfwatch.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "本向导将在您的计算机上安装 Shelfwatch ${VERSION}：查询淘宝、天猫宝贝的上架和下架时间。$\r$\n$\r$\n程序的设置和数据保存在您自己的数据文件夹 %APPDATA%\Shelfwatch 中，卸载时保留。$\r$\n$\r$\n点击“下一步”继续。"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_UNCONFIRMPAGE_TEXT_TOP "将从以下文件夹卸载 Shelfwatch。您的数据文件夹 %APPDATA%\Shelfwatch（设置、导出的表格、采集的宝贝）不会被删除。"
!ifdef GUI
  !define MUI_FINISHPAGE_RUN "$INSTDIR\shelfwatch.exe"
!endif

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The topmost folder this install made (empty when $INSTDIR already existed):
; the uninstaller removes the empty folders from $INSTDIR up to it.
Var MadeRoot

Function FindMadeRoot
  StrCpy $MadeRoot ""
  StrCpy $0 "$INSTDIR"
  ${Do}
    IfFileExists "$0\*.*" done
    StrCpy $MadeRoot "$0"
    ${GetParent} "$0" $1
    ${If} $1 == ""
    ${OrIf} $1 == $0
      ${Break}
    ${EndIf}
    StrCpy $0 $1
  ${Loop}
  done:
FunctionEnd

Section "Shelfwatch" SecProgram
  SectionIn RO
  SetShellVarContext all
  Call FindMadeRoot
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  File "/oname=shelfwatch.ico" "${__FILEDIR__}/shelfwatch.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Shelfwatch" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "Software\Shelfwatch" "MadeRoot" "$MadeRoot"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Shelfwatch"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Shelfwatch developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\shelfwatch.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size Windows shows in its list of programs, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "开始菜单快捷方式" SecStartMenu
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Shelfwatch"
  CreateShortcut "$SMPROGRAMS\Shelfwatch\Shelfwatch.lnk" "${START_TARGET}" "" "$INSTDIR\shelfwatch.ico" 0
  CreateShortcut "$SMPROGRAMS\Shelfwatch\卸载 Shelfwatch.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "桌面快捷方式" SecDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\Shelfwatch.lnk" "${START_TARGET}" "" "$INSTDIR\shelfwatch.ico" 0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Shelfwatch\Shelfwatch.lnk"
  Delete "$SMPROGRAMS\Shelfwatch\卸载 Shelfwatch.lnk"
  RMDir "$SMPROGRAMS\Shelfwatch"
  Delete "$DESKTOP\Shelfwatch.lnk"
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
  ; The folders above $INSTDIR that the install made, while they are empty.
  ReadRegStr $1 HKLM "Software\Shelfwatch" "MadeRoot"
  ${If} $1 != ""
  ${AndIf} $1 != "$INSTDIR"
    ${GetParent} "$INSTDIR" $0
    ${Do}
      ${If} $0 == ""
        ${Break}
      ${EndIf}
      RMDir "$0"
      ${If} $0 == $1
        ${Break}
      ${EndIf}
      ${GetParent} "$0" $2
      ${If} $2 == $0
        ${Break}
      ${EndIf}
      StrCpy $0 $2
    ${Loop}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Shelfwatch"
SectionEnd
