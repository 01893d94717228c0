# SPDX-License-Identifier: Apache-2.0
# Windows cross build only: the header-only library from the staged folder
# (see ../windows_build.cmake).
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${QUILLMAR_HEADER_ONLY_INCLUDE})
endif()
set(CLI11_FOUND TRUE)
