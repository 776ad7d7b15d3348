# Dear ImGui comes as Debian's prebuilt static archive (libimgui-dev) with its
# SDL2, OpenGL3 and FreeType parts inside. An imported static library keeps
# the link order right. Any module that needs the toolkit includes this file;
# the first one defines the target for the whole build.
if(NOT TARGET imgui::imgui)
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET GLOBAL stb)
  find_package(Freetype REQUIRED)
  find_library(IMGUI_ARCHIVE NAMES libimgui.a REQUIRED)
  add_library(imgui::imgui STATIC IMPORTED GLOBAL)
  set_target_properties(imgui::imgui PROPERTIES
    IMPORTED_LOCATION "${IMGUI_ARCHIVE}"
    INTERFACE_INCLUDE_DIRECTORIES "/usr/include/imgui"
    INTERFACE_LINK_LIBRARIES "PkgConfig::STB;Freetype::Freetype")
  unset(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL)
endif()
