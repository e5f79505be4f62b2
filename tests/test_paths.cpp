// This build's folders for the tests, from its configuration (SOURCE_DIR, APP_DIR).
#include "test_paths.h"

const char tessaro_test_source_dir[] = SOURCE_DIR;
const char tessaro_test_data_dir[] = SOURCE_DIR "/tests/data";
const char tessaro_test_app_dir[] = APP_DIR;
