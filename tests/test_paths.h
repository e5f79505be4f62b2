// Where this build's sources, test data and program folder are. Every test is
// compiled with this file included first (tessaro_test); the paths themselves
// are compiled once per build (test_paths.cpp), so that a test's own object is
// the same in every clone and the compiler cache serves it to any of them.
#pragma once

extern const char tessaro_test_source_dir[];
extern const char tessaro_test_data_dir[];
extern const char tessaro_test_app_dir[];

#define TESSARO_SOURCE_DIR tessaro_test_source_dir
#define TESSARO_TEST_DATA tessaro_test_data_dir
#define TESSARO_APP_DIR tessaro_test_app_dir
