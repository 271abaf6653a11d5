# The Windows package: the four static executables with their data files beside them, packed as
# <build>/Kelvora-<version>-win64.zip by the target windows_package.
set(KELVORA_PACKAGE_NAME Kelvora-${PROJECT_VERSION}-win64)
set(KELVORA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/${KELVORA_PACKAGE_NAME})
set(KELVORA_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${KELVORA_PACKAGE_NAME}.zip)

# Qt's own dialog texts in Polish; qt.conf points Qt's translations folder at the program's.
find_file(KELVORA_QTBASE_PL qtbase_pl.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/package/qt.conf "[Paths]\nPrefix=.\nTranslations=.\n")

find_program(KELVORA_STRIP NAMES ${KELVORA_MINGW_TRIPLET}-strip REQUIRED)
set(package_exes kelvora kelvora-calc kelvora-scrub kelvora-ai)
set(copy_commands "")
foreach(exe IN LISTS package_exes)
  list(APPEND copy_commands
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${exe}> ${KELVORA_PACKAGE_DIR}/
    COMMAND ${KELVORA_STRIP} ${KELVORA_PACKAGE_DIR}/$<TARGET_FILE_NAME:${exe}>)
endforeach()

add_custom_target(windows_package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KELVORA_PACKAGE_DIR} ${KELVORA_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVORA_PACKAGE_DIR}
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/app/config/default_config.json
          ${KELVORA_QTBASE_PL} ${CMAKE_BINARY_DIR}/package/qt.conf ${KELVORA_PACKAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${KELVORA_PACKAGE_ZIP} --format=zip ${KELVORA_PACKAGE_NAME}
  DEPENDS ${package_exes}
  COMMENT "Packing ${KELVORA_PACKAGE_ZIP}"
  VERBATIM)
