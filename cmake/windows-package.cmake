# The Windows installer (CPack's NSIS generator, Debian's makensis) and the
# portable zip: `cpack -G "NSIS;ZIP"` in the Windows build folder
# (scripts/build-windows.sh does it). Both hold brimvale.exe and the console
# brimvale-station.exe: linked statically, they need nothing else.
set(CPACK_PACKAGE_NAME Brimvale)
set(CPACK_PACKAGE_VENDOR "Brimvale")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live mains-hum remover with a five-minute replay history")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Brimvale)
set(CPACK_PACKAGE_FILE_NAME brimvale-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_EXECUTABLES brimvale Brimvale)
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)

set(BRIMVALE_WINDOWS_ICON ${PROJECT_BINARY_DIR}/src/app/win32/brimvale.ico)
set(CPACK_NSIS_MUI_ICON ${BRIMVALE_WINDOWS_ICON})
set(CPACK_NSIS_MUI_UNIICON ${BRIMVALE_WINDOWS_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME brimvale.exe)
set(CPACK_NSIS_DISPLAY_NAME Brimvale)
set(CPACK_NSIS_PACKAGE_NAME Brimvale)
set(CPACK_NSIS_URL_INFO_ABOUT "https://brimvale.invalid/")
# 64-bit program: Program Files, not Program Files (x86).
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# An administrator installs for every user (Program Files), anyone else for
# themselves: the choice CPack's NSIS template makes from the account.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# The Start-menu entry runs the program in the user's Documents folder, where
# its VLF files go (the installation folder is not writable for a user).
# (NSIS's single quotes: CPack mangles double ones here.)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "SetOutPath '$DOCUMENTS'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Brimvale.lnk' '$INSTDIR\\brimvale.exe' '' '$INSTDIR\\brimvale.exe' 0")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\Brimvale.lnk'")
# CPACK_PACKAGE_EXECUTABLES would add a second entry without the working folder.
unset(CPACK_PACKAGE_EXECUTABLES)

include(CPack)
