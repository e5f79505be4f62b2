/* A thread-local block small enough for the allocator's smallest redzone, so
 * that each thread's copy starts 16 bytes after the start of its chunk. */
__thread char Block[40];

char* BlockOfThisThread(void) { return Block; }
