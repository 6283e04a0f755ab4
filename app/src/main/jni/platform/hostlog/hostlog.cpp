// Host stand-in for Android's liblog: each line goes to standard error as
// "P/tag: text" and the most recent ones are kept in memory so tests can read them back.
#include "hostlog.h"
#include "android/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

// The last hostlog::kCapacity lines in a ring: slots are reused once it is full, so the store's
// size is bounded by the capacity and the length of the lines, not by how long the process logs.
class Ring {
public:
    void push(hostlog::Entry e) {
        if (slots_.size() < hostlog::kCapacity) {
            slots_.push_back(std::move(e));
            return;
        }
        slots_[next_] = std::move(e);
        next_ = (next_ + 1) % slots_.size();
    }
    // Oldest first.
    std::vector<hostlog::Entry> copy() const {
        std::vector<hostlog::Entry> out;
        out.reserve(slots_.size());
        out.insert(out.end(), slots_.begin() + static_cast<std::ptrdiff_t>(next_), slots_.end());
        out.insert(out.end(), slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(next_));
        return out;
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        next_ = 0;
    }

private:
    std::vector<hostlog::Entry> slots_;
    std::size_t next_ = 0;  // the oldest line once the ring is full; 0 before
};

Ring& logLines() {
    // Never destroyed: libraries may still log from their static destructors at exit (the
    // motion detector map releases its detectors then), after this file's statics would be gone.
    static auto* lines = new Ring;
    return *lines;
}

char priorityLetter(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        default: return '?';
    }
}

// The filter of ANDROID_LOG_TAGS; read at the first line. Guarded by logMutex().
struct TagFilter {
    bool read = false;
    hostlog::LogTags tags;
};

TagFilter& tagFilter() {
    static auto* filter = new TagFilter;  // never destroyed, as the lines
    return *filter;
}

hostlog::LogTags logTagsFromEnvironment() {
    const char* spec = std::getenv("ANDROID_LOG_TAGS");
    return hostlog::parseLogTags(spec ? spec : "");
}

// The priority a filter letter names; 0 for none.
int priorityOfLetter(char c) {
    switch (c) {
        case 'v':
        case 'V': return ANDROID_LOG_VERBOSE;
        case 'd':
        case 'D': return ANDROID_LOG_DEBUG;
        case 'i':
        case 'I': return ANDROID_LOG_INFO;
        case 'w':
        case 'W': return ANDROID_LOG_WARN;
        case 'e':
        case 'E': return ANDROID_LOG_ERROR;
        case 'f':
        case 'F': return ANDROID_LOG_FATAL;
        case 's':
        case 'S': return ANDROID_LOG_SILENT;
        default: return 0;
    }
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0) std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);

    hostlog::Entry e{prio, tag ? tag : "", text};
    std::lock_guard<std::mutex> lock(logMutex());
    TagFilter& filter = tagFilter();
    if (!filter.read) {
        filter.tags = logTagsFromEnvironment();
        filter.read = true;
    }
    if (hostlog::echoes(filter.tags, e.priority, e.tag)) std::fprintf(stderr, "%s\n", hostlog::format(e).c_str());
    logLines().push(std::move(e));
    return static_cast<int>(text.size());
}

namespace hostlog {

std::vector<Entry> entries() {
    std::lock_guard<std::mutex> lock(logMutex());
    return logLines().copy();
}

void clear() {
    std::lock_guard<std::mutex> lock(logMutex());
    logLines().clear();
}

std::vector<Entry> drain() {
    std::lock_guard<std::mutex> lock(logMutex());
    std::vector<Entry> lines = logLines().copy();
    logLines().clear();
    return lines;
}

std::string format(const Entry& e) { return std::string(1, priorityLetter(e.priority)) + "/" + e.tag + ": " + e.text; }

LogTags parseLogTags(const std::string& spec) {
    LogTags tags;
    std::istringstream words(spec);
    std::string word;
    while (words >> word) {
        const std::size_t colon = word.rfind(':');
        const std::string tag = colon == std::string::npos ? word : word.substr(0, colon);
        int priority = ANDROID_LOG_VERBOSE;
        if (colon != std::string::npos) {
            priority = word.size() == colon + 2 ? priorityOfLetter(word[colon + 1]) : 0;
        }
        if (tag.empty() || priority == 0) continue;
        if (tag == "*") {
            tags.otherTags = priority;
        } else {
            tags.named.emplace_back(tag, priority);
        }
    }
    return tags;
}

bool echoes(const LogTags& tags, int priority, const std::string& tag) {
    int lowest = tags.otherTags;
    // The last filter for a tag wins, as a later word overrides an earlier one.
    for (const auto& named : tags.named) {
        if (named.first == tag) lowest = named.second;
    }
    return priority >= lowest;
}

void readLogTags() {
    std::lock_guard<std::mutex> lock(logMutex());
    tagFilter().tags = logTagsFromEnvironment();
    tagFilter().read = true;
}

}  // namespace hostlog
