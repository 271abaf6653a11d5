# The edit loop: lld where it is installed (linking the tests' executables is a good part of a
# rebuild), and precompiled headers for the two headers every translation unit pays for, Qt's and
# the JSON library's. Donor targets build them; every C++ target of the build reuses the one
# that fits it (the Qt modules it reaches through its libraries, or JSON alone).
# Cross builds (MinGW) keep the plain set-up.
#
# KELVORA_SHARED_LIBS (the dev preset): the program's libraries below the window are shared
# libraries, and an executable is not relinked when only a library's content changed
# (CMAKE_LINK_DEPENDS_NO_SHARED): touching one source relinks its library alone, not the tests
# that link it. The release and Windows builds stay static.

option(KELVORA_PCH "Reuse precompiled headers for Qt and the JSON library" ON)
option(KELVORA_SHARED_LIBS "Build the program's libraries as shared libraries (edit loop)" OFF)

# Before any target exists: add_link_options applies to the targets created after it.
macro(kelvora_edit_loop_options)
  # The kind every library of src/ is added as: ${KELVORA_LIBRARY_KIND}.
  set(KELVORA_LIBRARY_KIND STATIC)
  if(KELVORA_SHARED_LIBS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    set(KELVORA_LIBRARY_KIND SHARED)
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
    # A shared library records only the libraries it calls: libcurl and libsecret, which the
    # program opens at their first use, must not come back through the libraries that link the
    # gateway or the platform layer.
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--as-needed>")
    message(STATUS "The program's libraries are shared libraries")
  endif()
  if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Every translation unit with the threads flag, as the Qt and GUI libraries already ask:
    # the one set of predefined macros lets all of them share the same precompiled headers.
    if(KELVORA_PCH)
      add_compile_options(-pthread)
    endif()
    find_program(KELVORA_LLD NAMES ld.lld)
    if(KELVORA_LLD)
      add_link_options(-fuse-ld=lld)
      message(STATUS "Linking with lld: ${KELVORA_LLD}")
    endif()
  endif()
endmacro()

# In `out`: Widgets, Gui or Core, the highest Qt module `target` reaches through its link
# libraries (the donor must define the same QT_*_LIB macros, or the compiler ignores its header);
# empty without Qt.
function(_kelvora_reaches_qt target out)
  set(pending ${target})
  set(seen "")
  set(result "")
  while(pending)
    list(POP_FRONT pending t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6::Widgets")
      set(result Widgets)
      break()
    elseif(t MATCHES "^Qt6::Gui" AND NOT result STREQUAL "Gui")
      set(result Gui)
    elseif(t MATCHES "^Qt6::Core" AND NOT result)
      set(result Core)
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(d IN LISTS deps)
      # $<LINK_ONLY:x> and the like: the name inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" d "${d}")
      if(NOT d MATCHES "[$<>]")
        list(APPEND pending ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_kelvora_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kelvora_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# After every target exists.
function(kelvora_use_precompiled_headers)
  if(NOT KELVORA_PCH OR CMAKE_CROSSCOMPILING OR KELVORA_QT_FREE)
    return()
  endif()
  set(src ${PROJECT_SOURCE_DIR}/cmake/pch/pch_donor.cpp)
  set(common <string> <vector> <map> <memory> <functional> <optional> <utility>
             <nlohmann/json.hpp>)
  add_library(kelvora_pch_json STATIC ${src})
  target_link_libraries(kelvora_pch_json PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(kelvora_pch_json PRIVATE ${common})
  set(core_headers <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList>)
  set(gui_headers <QtGui/QColor> <QtGui/QFont> <QtGui/QImage>)
  set(widget_headers <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel>
                     <QtWidgets/QLineEdit> <QtWidgets/QPlainTextEdit> <QtWidgets/QPushButton>
                     <QtWidgets/QTextEdit> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout>
                     <QtWidgets/QSplitter>)
  add_library(kelvora_pch_qt_core STATIC ${src})
  target_link_libraries(kelvora_pch_qt_core PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(kelvora_pch_qt_core PRIVATE ${common} ${core_headers})
  add_library(kelvora_pch_qt_gui STATIC ${src})
  target_link_libraries(kelvora_pch_qt_gui PRIVATE Qt6::Gui nlohmann_json::nlohmann_json)
  target_precompile_headers(kelvora_pch_qt_gui PRIVATE ${common} ${core_headers} ${gui_headers})
  add_library(kelvora_pch_qt_widgets STATIC ${src})
  target_link_libraries(kelvora_pch_qt_widgets PRIVATE Qt6::Widgets nlohmann_json::nlohmann_json)
  target_precompile_headers(kelvora_pch_qt_widgets PRIVATE
    ${common} ${core_headers} ${gui_headers} ${widget_headers})
  # Tests on QtTest: its module header brings the whole of QtCore, about 2.5 s a file. The QtTest
  # headers themselves stay out: they read the test's own folder macros, which differ per target.
  add_library(kelvora_pch_qt_test STATIC ${src})
  target_link_libraries(kelvora_pch_qt_test PRIVATE Qt6::Widgets nlohmann_json::nlohmann_json)
  target_precompile_headers(kelvora_pch_qt_test PRIVATE
    ${common} ${core_headers} ${gui_headers} ${widget_headers} <QtCore/QtCore>)
  # The shared libraries compile position-independent code, executables the compiler's default:
  # a header precompiled for the one is ignored by the other, so each has its donors.
  set(donors kelvora_pch_json kelvora_pch_qt_core kelvora_pch_qt_gui kelvora_pch_qt_widgets
             kelvora_pch_qt_test)
  if(KELVORA_LIBRARY_KIND STREQUAL "SHARED")
    foreach(donor IN LISTS donors)
      add_library(${donor}_pic STATIC ${src})
      set_target_properties(${donor}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
      get_target_property(libs ${donor} LINK_LIBRARIES)
      get_target_property(headers ${donor} PRECOMPILE_HEADERS)
      target_link_libraries(${donor}_pic PRIVATE ${libs})
      target_precompile_headers(${donor}_pic PRIVATE ${headers})
    endforeach()
  endif()

  _kelvora_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    if(t MATCHES "^kelvora_pch_")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    set(has_cxx FALSE)
    set(has_c FALSE)
    foreach(s IN LISTS sources)
      if(s MATCHES "\\.(cpp|cc|cxx)$")
        set(has_cxx TRUE)
      elseif(s MATCHES "\\.c$")
        set(has_c TRUE)
      endif()
    endforeach()
    if(NOT has_cxx OR has_c)
      continue()
    endif()
    # GLib names a member "signals", which Qt's keywords turn into "public": its sources keep
    # their own include order.
    get_target_property(dir ${t} SOURCE_DIR)
    foreach(s IN LISTS sources)
      set(path ${s})
      if(NOT IS_ABSOLUTE "${path}")
        set(path ${dir}/${s})
      endif()
      if(path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS "${path}")
        file(STRINGS "${path}" glib REGEX "#include <(gio|glib|libsecret)")
        if(glib)
          set_source_files_properties(${path} TARGET_DIRECTORY ${t}
                                      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
    _kelvora_reaches_qt(${t} qt)
    set(pic "")
    get_target_property(pic_property ${t} POSITION_INDEPENDENT_CODE)
    if(KELVORA_LIBRARY_KIND STREQUAL "SHARED" AND
       (type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR pic_property))
      set(pic _pic)
    endif()
    get_target_property(direct ${t} LINK_LIBRARIES)
    if(qt STREQUAL "Widgets" AND "Qt6::Test" IN_LIST direct)
      target_precompile_headers(${t} REUSE_FROM kelvora_pch_qt_test${pic})
    elseif(qt STREQUAL "Widgets")
      target_precompile_headers(${t} REUSE_FROM kelvora_pch_qt_widgets${pic})
    elseif(qt STREQUAL "Gui")
      target_precompile_headers(${t} REUSE_FROM kelvora_pch_qt_gui${pic})
    elseif(qt STREQUAL "Core")
      target_precompile_headers(${t} REUSE_FROM kelvora_pch_qt_core${pic})
    else()
      target_precompile_headers(${t} REUSE_FROM kelvora_pch_json${pic})
    endif()
  endforeach()
endfunction()
