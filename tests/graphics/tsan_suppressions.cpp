// ThreadSanitizer suppressions of the window tests, compiled in so that they hold however
// the tests are started. Only the software OpenGL driver's own frames are named: Mesa is not
// built with ThreadSanitizer, so the sanitizer sees its internal locking and worker threads
// only partly and reports races inside it that are not ours. Its shader compiler, LLVM, makes
// global mutexes lazily and publishes them with atomics the sanitizer cannot see: two windows
// drawing their first frame at once showed that as a race of a lock with its allocation.

extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n"
           "race:libGLX_mesa.so\n"
           "race:libglapi.so\n"
           "race:libLLVM\n"
           "mutex:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n";
}
