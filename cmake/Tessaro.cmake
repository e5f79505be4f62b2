# tessaro_soname(<var> <library file>): the name the loader looks the library up
# by (its SONAME), or the file's own name when it states none.
function(tessaro_soname var file)
  get_filename_component(_name "${file}" NAME)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE _dump ERROR_QUIET)
    if(_dump MATCHES "SONAME +([^ \n]+)")
      set(_name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${var} "${_name}" PARENT_SCOPE)
endfunction()

# tessaro_library(<target> [DEPS <targets...>] [PKG <pkg-config modules...>] [SYSLIBS <libs...>]
#                 [LAZY <pkg-config modules...>] [LAZYLIBS <libs...>])
# One library per folder. Sources are the folder's *.cpp files; a folder without
# code yet becomes an INTERFACE library so that its dependents still link.
# LAZY and LAZYLIBS name libraries the code opens on first use (TSharedLibrary):
# only their headers are used, and TESSARO_SONAME_<NAME> gives the file to open
# (<NAME> the module or library name in capitals, e.g. TESSARO_SONAME_LIBCURL).
function(tessaro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG;SYSLIBS;LAZY;LAZYLIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    set(_kw PUBLIC)
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    if(TESSARO_FUZZ)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(TESSARO_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSARO_UNITY})
    endif()
  else()
    add_library(${name} INTERFACE)
    set(_kw INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} ${_kw} ${ARG_DEPS})
  endif()
  foreach(_pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER "${_pkg}" _id)
    if(NOT TARGET PkgConfig::${_id})
      pkg_check_modules(${_id} REQUIRED IMPORTED_TARGET GLOBAL ${_pkg})
    endif()
    # Third-party headers stay inside the wrapping module: linked privately.
    if(_srcs)
      target_link_libraries(${name} PRIVATE PkgConfig::${_id})
    else()
      target_link_libraries(${name} INTERFACE PkgConfig::${_id})
    endif()
  endforeach()
  if(ARG_SYSLIBS)
    target_link_libraries(${name} ${_kw} ${ARG_SYSLIBS})
  endif()
  foreach(_pkg IN LISTS ARG_LAZY)
    string(MAKE_C_IDENTIFIER "${_pkg}" _id)
    pkg_check_modules(${_id}_LAZY REQUIRED QUIET ${_pkg})
    list(GET ${_id}_LAZY_LIBRARIES 0 _lib)
    find_library(_file NAMES ${_lib} HINTS ${${_id}_LAZY_LIBRARY_DIRS} NO_CACHE)
    if(NOT _file)
      message(FATAL_ERROR "${name}: no library file for ${_pkg}")
    endif()
    tessaro_soname(_so "${_file}")
    string(TOUPPER "${_id}" _up)
    target_include_directories(${name} SYSTEM PRIVATE ${${_id}_LAZY_INCLUDE_DIRS})
    target_compile_definitions(${name} PRIVATE TESSARO_SONAME_${_up}="${_so}")
    unset(_file)
  endforeach()
  foreach(_lib IN LISTS ARG_LAZYLIBS)
    find_library(_file NAMES ${_lib} NO_CACHE)
    if(NOT _file)
      message(FATAL_ERROR "${name}: no library file for ${_lib}")
    endif()
    tessaro_soname(_so "${_file}")
    string(MAKE_C_IDENTIFIER "${_lib}" _id)
    string(TOUPPER "${_id}" _up)
    target_compile_definitions(${name} PRIVATE TESSARO_SONAME_${_up}="${_so}")
    unset(_file)
  endforeach()
  if((ARG_LAZY OR ARG_LAZYLIBS) AND _srcs)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# tessaro_test_settings(<target>): what every test program is compiled with.
function(tessaro_test_settings name)
  # A test's own code is thin glue around the libraries it tests, which keep the
  # build's optimisation; at -O0 the sanitized test sources compile in about half
  # the time, the largest share of a cold build.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
endfunction()

# tessaro_test(<name> LABEL <unit|gui|e2e> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [EACH_CASE]
#              [PROPERTIES <property> <value>...])
# One test executable, one CTest entry carrying its label; with EACH_CASE one
# entry for each of its test cases (a table's rows among them), found as ctest
# starts, so that long cases run side by side, each within the bound. PROPERTIES
# (one value each) are set on each entry: RESOURCE_LOCK, PROCESSORS...
function(tessaro_test name)
  cmake_parse_arguments(ARG "EACH_CASE" "LABEL;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tessaro_test_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(TARGET tessaro_test_pch)
    # -include-pch alone, which the compiler cache names relative to the
    # build; the cache hashes the header's sum file (tests/CMakeLists.txt).
    set(_pch "${TESSARO_TEST_PCH}")
    target_compile_options(${name} PRIVATE "SHELL:-include-pch \"${_pch}\"")
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY OBJECT_DEPENDS "${_pch}" "${_pch}.sum")
  endif()
  # The build's folders (TESSARO_SOURCE_DIR, TESSARO_TEST_DATA, TESSARO_APP_DIR)
  # come from one object of their own, so that no path of this clone is in the
  # test's own compile.
  target_link_libraries(${name} PRIVATE tessaro_test_paths tessaro_test_hang_report)
  target_compile_options(${name} PRIVATE "SHELL:-include \"${CMAKE_SOURCE_DIR}/tests/test_paths.h\"")
  # The suppressions name only reports inside system libraries (the files say why);
  # quoted, as the clone's path may hold a blank or a colon.
  set(_environment "TESSARO_SCREEN=headless;TESSARO_TEST_TIMEOUT=${ARG_TIMEOUT};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions='${CMAKE_SOURCE_DIR}/tests/asan_suppressions.txt';LSAN_OPTIONS=suppressions='${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.txt';UBSAN_OPTIONS=print_stacktrace=1")
  if(ARG_EACH_CASE)
    include(GoogleTest)
    gtest_discover_tests(${name} TEST_PREFIX "${name}/" NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    # The entries' properties are set once ctest has found them, by a file of
    # their own: gtest_discover_tests's PROPERTIES passes each element of a
    # list as a value of its own, so an ENVIRONMENT of several variables kept
    # only the first.
    set(_set "LABELS [==[${ARG_LABEL}]==] TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT [==[${_environment}]==]")
    set(_property "")
    foreach(_item IN LISTS ARG_PROPERTIES)
      if(_property STREQUAL "")
        set(_property "${_item}")
      else()
        string(APPEND _set " ${_property} [==[${_item}]==]")
        set(_property "")
      endif()
    endforeach()
    set(_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${_file}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${_set})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${_environment}"
      ${ARG_PROPERTIES})
  endif()
  if(ARG_LABEL STREQUAL "e2e")
    add_dependencies(${name} tessaro_app)
  endif()
endfunction()

# tessaro_fuzz(<name> SOURCES <files...> [LIBS <targets...>] [MALLOC_LIMIT_MB <n>])
# A libFuzzer target (clang builds with -DTESSARO_FUZZ=ON, beside the tests); CTest
# runs it briefly as a smoke test labelled "fuzz" (TESSARO_FUZZ_SECONDS, default 10). A single
# allocation of MALLOC_LIMIT_MB (default 1024) or more is a finding (-malloc_limit_mb): no
# input of the few kB a run tries may make the code ask for that much at once.
function(tessaro_fuzz name)
  cmake_parse_arguments(ARG "" "MALLOC_LIMIT_MB" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_MALLOC_LIMIT_MB)
    set(ARG_MALLOC_LIMIT_MB 1024)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT DEFINED TESSARO_FUZZ_SECONDS)
    set(TESSARO_FUZZ_SECONDS 10)
  endif()
  set(_corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
  file(MAKE_DIRECTORY "${_corpus}")
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${TESSARO_FUZZ_SECONDS} -rss_limit_mb=2048 -malloc_limit_mb=${ARG_MALLOC_LIMIT_MB} "${_corpus}")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY TESSARO_FUZZERS ${name})
endfunction()
