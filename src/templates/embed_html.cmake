# Turns the printable pages into one C++ source of byte arrays, so the program carries them
# without any resource system. Run as: cmake -DOUT=<file.cpp> -DPAGES="NAME=path;NAME=path" -P
cmake_minimum_required(VERSION 3.25)

set(body "// Generated from src/templates/html by embed_html.cmake; edit the .html files instead.\n")
string(APPEND body "#include \"templates/html_templates.h\"\n\nnamespace kelvora::templates {\n")
string(APPEND body "namespace {\n")
set(views "")
foreach(entry IN LISTS PAGES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  # One character literal per byte keeps the array independent of the page's quotes and delimiters.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char ${name}_BYTES[] = {${bytes} '\\0'};\n")
  string(APPEND views "const std::string_view ${name}{${name}_BYTES, ${size}};\n")
endforeach()
string(APPEND body "}  // namespace\n\n${views}\n}  // namespace kelvora::templates\n")

# Rewrite only on change so an unchanged page does not rebuild the library.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${body}")
