/* Fault injection, loaded with LD_PRELOAD: the process may start QZ_TEST_THREADS_ALLOWED threads
   (0 when unset); every later pthread_create fails with EAGAIN, as it does when a process limit
   (RLIMIT_NPROC) is reached. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    static atomic_long started;
    const char* allowed = getenv("QZ_TEST_THREADS_ALLOWED");
    if (atomic_fetch_add(&started, 1) >= (allowed ? atol(allowed) : 0)) return EAGAIN;
    Create real = (Create)dlsym(RTLD_NEXT, "pthread_create");
    return real ? real(thread, attributes, start, argument) : EAGAIN;
}
