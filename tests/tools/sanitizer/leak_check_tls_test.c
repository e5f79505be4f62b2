/* Loads the library named by the argument, has many threads touch its
 * thread-local block (so that some copies start 16 bytes into a page) and ends
 * while they still run: the leak check at the end must scan them and pass. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

enum { kThreads = 64 };

static char* (*BlockOfThisThread)(void);
static pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t Changed = PTHREAD_COND_INITIALIZER;
static int Touched, OnPageOffset16;

static void* Touch(void* Unused) {
    (void)Unused;
    char* Mine = BlockOfThisThread();
    Mine[0] = 1;
    pthread_mutex_lock(&Lock);
    if ((unsigned long)Mine % 4096 == 16) ++OnPageOffset16;
    ++Touched;
    pthread_cond_broadcast(&Changed);
    for (;;) pthread_cond_wait(&Changed, &Lock); /* held until the program ends */
    return NULL;
}

int main(int Argc, char** Argv) {
    if (Argc != 2) {
        fprintf(stderr, "usage: leak_check_tls_test <library>\n");
        return 2;
    }
    void* Library = dlopen(Argv[1], RTLD_NOW);
    if (!Library) {
        fprintf(stderr, "cannot load %s: %s\n", Argv[1], dlerror());
        return 1;
    }
    BlockOfThisThread = (char* (*)(void))dlsym(Library, "BlockOfThisThread");
    if (!BlockOfThisThread) {
        fprintf(stderr, "no BlockOfThisThread in %s\n", Argv[1]);
        return 1;
    }
    for (int I = 0; I < kThreads; ++I) {
        pthread_t T;
        int Rc = pthread_create(&T, NULL, Touch, NULL);
        if (Rc != 0) {
            fprintf(stderr, "thread %d not started: error %d\n", I, Rc);
            return 1;
        }
    }
    pthread_mutex_lock(&Lock);
    while (Touched < kThreads) pthread_cond_wait(&Changed, &Lock);
    const int Hits = OnPageOffset16;
    pthread_mutex_unlock(&Lock);
    printf("%d of %d thread-local blocks start 16 bytes into a page\n", Hits, kThreads);
    /* Without such a block the run would show nothing. */
    if (Hits == 0) {
        fprintf(stderr, "no block starts 16 bytes into a page: the case is not made\n");
        return 1;
    }
    fflush(stdout);
    exit(0); /* the threads still run: the leak check scans them */
}
