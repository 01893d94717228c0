# SPDX-License-Identifier: Apache-2.0
# Windows cross build only: the header-only library from the staged folder
# (see ../windows_build.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${QUILLMAR_HEADER_ONLY_INCLUDE})
endif()
set(nlohmann_json_FOUND TRUE)
