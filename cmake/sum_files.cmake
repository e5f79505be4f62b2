# cmake -DIN=<file;file...> -DOUT=<file> [-DHIDE=<path>] -P sum_files.cmake
# Writes one SHA-256 over the files' contents, in order, to OUT. HIDE (the
# source folder) is taken out of the contents first: an option that names it
# (-fmacro-prefix-map) changes nothing in what is summed, but would otherwise
# give every clone a sum of its own.
set(_all "")
foreach(_f IN LISTS IN)
  if(DEFINED HIDE AND NOT HIDE STREQUAL "")
    file(READ "${_f}" _text)
    string(REPLACE "${HIDE}" "<source>" _text "${_text}")
    string(SHA256 _h "${_text}")
  else()
    file(SHA256 "${_f}" _h)
  endif()
  string(APPEND _all "${_h}\n")
endforeach()
string(SHA256 _sum "${_all}")
file(WRITE "${OUT}" "${_sum}\n")
