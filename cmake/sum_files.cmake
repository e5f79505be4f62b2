# cmake -DIN=<file;file...> -DOUT=<file> -P sum_files.cmake
# Writes one SHA-256 over the files' contents, in order, to OUT.
set(_all "")
foreach(_f IN LISTS IN)
  file(SHA256 "${_f}" _h)
  string(APPEND _all "${_h}\n")
endforeach()
string(SHA256 _sum "${_all}")
file(WRITE "${OUT}" "${_sum}\n")
