# kelvora_windows_resources(<target> DESCRIPTION <text> [ICON]): version information from the
# project's version, the application manifest and, with ICON, the program's icon (the one its
# window shows), compiled into <target>.exe. Explorer, shortcuts and a pinned taskbar entry take
# the icon from the first icon resource.
set(KELVORA_PUBLISHER "Kelvora" CACHE STRING "Publisher named in the executables and the installer")

function(kelvora_windows_resources target)
  cmake_parse_arguments(R "ICON" "DESCRIPTION" "" ${ARGN})
  set(KELVORA_RC_TARGET ${target})
  set(KELVORA_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(KELVORA_RC_COPYRIGHT "Kelvora, GNU AGPL 3.0 or later")
  set(KELVORA_RC_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KELVORA_RC_VERSION_DOTS
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(dir ${CMAKE_BINARY_DIR}/windows-resources/${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/kelvora.manifest ${dir}/${target}.manifest
                 @ONLY)
  set(KELVORA_RC_MANIFEST ${dir}/${target}.manifest)
  if(R_ICON)
    set(KELVORA_RC_ICON_LINE "1 ICON \"${PROJECT_SOURCE_DIR}/src/app/resources/med_ai.ico\"")
  else()
    set(KELVORA_RC_ICON_LINE "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The manifest and icon are read by windres, not by the compiler's dependency scan.
  set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${dir}/${target}.manifest ${PROJECT_SOURCE_DIR}/src/app/resources/med_ai.ico)
endfunction()
