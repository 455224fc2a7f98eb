/* The least a program can do about an early SIGQUIT: C library only, its handler installed first
 * thing in main, then it waits for the signal and ends with status 0. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stddef.h>

static volatile sig_atomic_t quit;

static void onQuit(int signal) {
    (void)signal;
    quit = 1;
}

int main(void) {
    sigset_t quitOnly, none;
    sigemptyset(&quitOnly);
    sigaddset(&quitOnly, SIGQUIT);
    sigemptyset(&none);
    /* Blocked until the wait, so that a signal cannot fall between the check and the wait. */
    sigprocmask(SIG_BLOCK, &quitOnly, NULL);
    struct sigaction action = {0};
    action.sa_handler = onQuit;
    sigaction(SIGQUIT, &action, NULL);
    while (!quit)
        sigsuspend(&none);
    return 0;
}
