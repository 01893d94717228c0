# SPDX-License-Identifier: Apache-2.0
# Read by cpack for each generator: the installer is named as Windows users
# expect one, quillmar-<version>-win64-setup.exe, beside the zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
