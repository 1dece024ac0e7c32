// The fatal-signal handler of Common::Utils (declared in utils.h).

#include "utils.h"

#include <atomic>
#include <csignal>

namespace Common {
namespace Utils {
namespace {

std::atomic<CrashCallback> g_callback{nullptr};
std::atomic_flag g_called = ATOMIC_FLAG_INIT;

const int g_fatalSignals[] = {
    SIGSEGV, SIGABRT, SIGFPE, SIGILL,
#ifdef SIGBUS
    SIGBUS,
#endif
};

extern "C" void onFatalSignal(int signal)
{
    // A crash inside the callback (or a second thread crashing) must not
    // run it again.
    if (!g_called.test_and_set()) {
        const CrashCallback callback = g_callback.load();
        if (callback)
            callback();
    }
    // Die the way the signal meant: core dump and exit status stay intact.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void registerCrashHandler(CrashCallback callback)
{
    g_callback = callback;
}

void setupCrashHandler()
{
    for (int signal : g_fatalSignals)
        std::signal(signal, onFatalSignal);
}

} // namespace Utils
} // namespace Common
