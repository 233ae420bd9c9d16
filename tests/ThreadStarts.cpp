// Notes that this test executable started a thread, so that scripts/check-tsan-suites.sh can
// tell which suites must also run under ThreadSanitizer. Linked into the test executables of
// the builds without a sanitizer (the sanitizers bring their own pthread_create).
//
// The executable's pthread_create comes before the C library's: with TOLMIR_THREAD_STARTS naming
// a folder, the first thread started from our code or from the C++ library's thread classes
// (which our code calls: the parallel loop's team, the worker, threads of a test) creates an
// empty file there named after the executable. Threads of other libraries (the software GL
// driver, GLib) are not ours to check and are not noted.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<bool> g_noted {false};

// Whether the code at `caller` is this executable or the C++ library.
bool Ours(const void* caller)
{
    Dl_info self {};
    Dl_info where {};
    if (::dladdr(reinterpret_cast<const void*>(&Ours), &self) == 0 || ::dladdr(caller, &where) == 0)
        return false;
    return where.dli_fbase == self.dli_fbase || (where.dli_fname && std::strstr(where.dli_fname, "libstdc++"));
}

void Note()
{
    const char* folder = std::getenv("TOLMIR_THREAD_STARTS");
    if (!folder || !*folder || g_noted.exchange(true))
        return;
    const int saved = errno;
    // Named after the executable's file: a test that starts itself again through /proc/self/exe
    // runs under the name "exe".
    std::string name = program_invocation_short_name;
    char self[4096];
    if (const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0) {
        self[n] = '\0';
        if (const char* slash = std::strrchr(self, '/'); slash && slash[1])
            name = slash + 1;
    }
    const std::string path = std::string(folder) + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    errno = saved;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    static const auto real = reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (Ours(__builtin_return_address(0)))
        Note();
    return real(thread, attr, start, arg);
}
