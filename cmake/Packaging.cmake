# The release zip: the programs, sample rules and settings, and the README.
#   cmake --build --preset windows --target package
install(TARGETS mavrelScan mavrelScanCheck RUNTIME DESTINATION .)
if(TARGET kestrun)
    install(TARGETS kestrun RUNTIME DESTINATION .)
endif()
install(FILES
    ${PROJECT_SOURCE_DIR}/packaging/ScanRule.ini
    ${PROJECT_SOURCE_DIR}/packaging/mavrelScan.ini
    ${PROJECT_SOURCE_DIR}/packaging/README.txt
    ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION .)
# The README's picture; the developers' notes beside it in docs/ are not for the zip's users.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/progress-dialog.png)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/progress-dialog.png DESTINATION docs)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mavrel-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mavrel-tools-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
