// A library with nine bytes of thread-local storage, loaded at run time by
// the leak check's tests: each thread's block of it is taken from the heap
// on the thread's first use.
_Thread_local char tBytes[9];

char *ThreadLocalBytes(void) { return tBytes; }
