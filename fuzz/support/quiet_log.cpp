// Android log stand-in for the fuzzers: the lines are formatted (so bad format arguments
// still show up under the sanitizers) and dropped. The host log layer of the tests keeps
// every line in memory and echoes it, which would grow without bound over millions of runs.
#include <cstdarg>
#include <cstdio>

extern "C" int __android_log_print(int /*prio*/, const char* /*tag*/, const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return n;
}
