/* interrupt.c: a library preloaded by the tests of interrupted runs. It sends the process a
   signal at a chosen moment, as a user's Ctrl-C might arrive: during its Nth call of rename
   or mkstemp, as VARNEL_INTERRUPT says ("rename 3", "mkstemp 1"); the signal is SIGINT, or
   the number in VARNEL_INTERRUPT_SIGNAL. Built by the tests with
   cc -shared -fPIC -o interrupt.so interrupt.c -ldl. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts the calls of the function and signals the process at the chosen one. */
static void MaybeInterrupt(const char *function, int *calls)
{
    const char *chosen = getenv("VARNEL_INTERRUPT"), *number = getenv("VARNEL_INTERRUPT_SIGNAL");
    char name[16];
    int n;
    if (!chosen || sscanf(chosen, "%15s %d", name, &n) != 2 || strcmp(name, function) != 0) return;
    if (++*calls == n) raise(number ? atoi(number) : SIGINT);
}

int rename(const char *from, const char *to)
{
    static int calls;
    int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    MaybeInterrupt("rename", &calls);
    return real(from, to);
}

int mkstemp(char *pattern)
{
    static int calls;
    int (*real)(char *) = (int (*)(char *))dlsym(RTLD_NEXT, "mkstemp");
    MaybeInterrupt("mkstemp", &calls);
    return real(pattern);
}

int mkstemp64(char *pattern)
{
    static int calls;
    int (*real)(char *) = (int (*)(char *))dlsym(RTLD_NEXT, "mkstemp64");
    MaybeInterrupt("mkstemp", &calls);
    return real(pattern);
}
