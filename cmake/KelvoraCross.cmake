# Dependencies of a cross build (MinGW-w64 for Windows) that Debian ships only for the build
# machine: the header-only libraries and GoogleTest's sources. Their host headers are exposed
# one by one through a folder of links, never /usr/include itself (which holds glibc's headers).
set(KELVORA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KELVORA_HOST_HEADERS})

# kelvora_host_header(<target> <path under /usr/include>...)
function(kelvora_host_header target)
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "${target}: /usr/include/${entry} is missing (install its -dev package)")
    endif()
    if(NOT EXISTS ${KELVORA_HOST_HEADERS}/${entry})
      file(CREATE_LINK /usr/include/${entry} ${KELVORA_HOST_HEADERS}/${entry} SYMBOLIC)
    endif()
  endforeach()
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KELVORA_HOST_HEADERS})
  endif()
endfunction()

if(NOT TARGET nlohmann_json::nlohmann_json)
  kelvora_host_header(nlohmann_json::nlohmann_json nlohmann)
endif()

# GoogleTest built from Debian's googletest sources with the cross compiler.
if(NOT TARGET GTest::gtest)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources missing: install the googletest package")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gmock gtest_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()

# The test executables run under Wine, in a prefix of this build (its first start creates it),
# without the debugging chatter and without offering to install Mono or Gecko. Wine turns the
# Unix command line into the wide one by the locale's character set: UTF-8, whatever the caller's.
set(KELVORA_WINE_ENVIRONMENT
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml="
  "LC_ALL=C.UTF-8")

# Creating the prefix takes the first start some seconds; do it once before the tests run in
# parallel.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME windows_wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(windows_wine_prefix PROPERTIES LABELS windows
                       ENVIRONMENT "${KELVORA_WINE_ENVIRONMENT}" FIXTURES_SETUP wine_prefix)
endif()

# The build machine's Qt headers (only headers of Qt in these folders), for compiling the Qt
# parts of the Win32 platform layer in a build without a cross-built Qt.
set(KELVORA_HOST_QT_INCLUDES
  /usr/include/x86_64-linux-gnu/qt6 /usr/include/x86_64-linux-gnu/qt6/QtCore
  /usr/include/x86_64-linux-gnu/qt6/QtGui)
