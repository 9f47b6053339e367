/* Fault injection, loaded with LD_PRELOAD: the process may start QZ_TEST_THREADS_ALLOWED threads
   (0 when unset); every later pthread_create fails with EAGAIN, as it does when a process limit
   (RLIMIT_NPROC) is reached. With QZ_TEST_THREADS_LOG set, each call also appends a line to the
   file it names, so that a test can count the threads a process starts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    static atomic_long started;
    const char* log = getenv("QZ_TEST_THREADS_LOG");
    if (log) {
        FILE* file = fopen(log, "a");
        if (file) {
            fputs("pthread_create\n", file);
            fclose(file);
        }
    }
    const char* allowed = getenv("QZ_TEST_THREADS_ALLOWED");
    if (atomic_fetch_add(&started, 1) >= (allowed ? atol(allowed) : 0)) return EAGAIN;
    Create real = (Create)dlsym(RTLD_NEXT, "pthread_create");
    return real ? real(thread, attributes, start, argument) : EAGAIN;
}
