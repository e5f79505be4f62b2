/* Options every program of a sanitized build starts with; ASAN_OPTIONS in the
 * environment is read after them and wins.
 *
 * intercept_tls_get_addr=0: this compiler's runtime takes a thread-local block
 * that happens to start 16 bytes into a page for the layout of an old C
 * library, and reads its bounds from the two words before it. The leak check
 * at the program's end then scans that made-up range and dies ("Tracer caught
 * signal 11"), now and then, after every test has passed. Without the
 * interception the check still reaches those blocks: the loader allocates
 * them, and what the loader allocates counts as reachable. */
__attribute__((used, visibility("default"))) const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
