# The Windows package: the static executables with their data files, licences, notices and
# source versions beside them, packed by the target windows_package as
# <build>/Kelvora-<version>-win64.zip (reproducible) and <build>/Kelvora-<version>-win64.msi
# (scripts/windows/package.sh).
set(KELVORA_PACKAGE_NAME Kelvora-${PROJECT_VERSION}-win64)
set(KELVORA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/${KELVORA_PACKAGE_NAME})
set(KELVORA_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${KELVORA_PACKAGE_NAME}.zip)
set(KELVORA_PACKAGE_MSI ${CMAKE_BINARY_DIR}/${KELVORA_PACKAGE_NAME}.msi)
set(KELVORA_PACKAGE_EXES kelvora kelvora-calc kelvora-scrub kelvora-ai kelvora-redact)

# Qt's own dialog texts in Polish; qt.conf points Qt's translations folder at the program's.
find_file(KELVORA_QTBASE_PL qtbase_pl.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The local OCR's Polish language data, the same file the Linux build reads (Debian's
# tesseract-ocr-pol), in tessdata beside the programs, where they look for it.
find_file(KELVORA_POL_TRAINEDDATA pol.traineddata PATHS /usr/share/tesseract-ocr/5/tessdata
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/package/qt.conf "[Paths]\nPrefix=.\nTranslations=.\n")

find_program(KELVORA_STRIP NAMES ${KELVORA_MINGW_TRIPLET}-strip REQUIRED)
# strip writes the time into the executable's header unless SOURCE_DATE_EPOCH names one: the
# linker's zero, so that an unchanged build packs the same bytes.
set(copy_commands "")
foreach(exe IN LISTS KELVORA_PACKAGE_EXES)
  list(APPEND copy_commands
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${exe}> ${KELVORA_PACKAGE_DIR}/
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${KELVORA_STRIP} ${KELVORA_PACKAGE_DIR}/$<TARGET_FILE_NAME:${exe}>)
endforeach()

set(KELVORA_WINDOWS_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/windows)
add_custom_target(windows_package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KELVORA_PACKAGE_DIR} ${KELVORA_PACKAGE_ZIP}
          ${KELVORA_PACKAGE_MSI}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVORA_PACKAGE_DIR}
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/app/config/default_config.json
          ${KELVORA_QTBASE_PL} ${CMAKE_BINARY_DIR}/package/qt.conf ${KELVORA_PACKAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVORA_PACKAGE_DIR}/tessdata
  COMMAND ${CMAKE_COMMAND} -E copy ${KELVORA_POL_TRAINEDDATA} ${KELVORA_PACKAGE_DIR}/tessdata/
  COMMAND bash ${KELVORA_WINDOWS_SCRIPTS}/package.sh ${KELVORA_PACKAGE_DIR} ${KELVORA_PACKAGE_ZIP}
          ${KELVORA_PACKAGE_MSI} ${PROJECT_VERSION} ${KELVORA_PUBLISHER} ${KELVORA_WINDOWS_PREFIX}
  DEPENDS ${KELVORA_PACKAGE_EXES}
  COMMENT "Packing ${KELVORA_PACKAGE_ZIP} and ${KELVORA_PACKAGE_MSI}"
  VERBATIM)
