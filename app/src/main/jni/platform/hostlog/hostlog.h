// Test access to what the host log stand-in recorded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hostlog {

struct Entry {
    int priority;
    std::string tag;
    std::string text;
};

// The store keeps the most recent kCapacity lines: a process may log for ever (a camera app
// logs every AGCIE call) without its memory growing. Older lines are dropped, oldest first.
constexpr std::size_t kCapacity = 10000;

// The lines logged since the last clear() (at most the last kCapacity), oldest first.
std::vector<Entry> entries();
void clear();
// entries() and clear() at once: no line logged in between is lost.
std::vector<Entry> drain();
// "V/tag: text", as the line is echoed to standard error.
std::string format(const Entry& e);

// Which lines are echoed to standard error, as Android's host tools read ANDROID_LOG_TAGS:
// space-separated "tag:p" filters, p one of v d i w e f s (s: silent), "*" for every tag not
// named, a tag without ":p" meaning v. "*:s" echoes nothing, "debugMotion:s *:v" all but the
// debugMotion lines, "*:w" warnings and worse. Unset or empty, and for a tag not named when
// there is no "*" filter: every line. Filters that do not parse are ignored. Lines not echoed
// are still kept for entries().
struct LogTags {
    int otherTags = 0;                               // lowest priority echoed for tags not named (0: all)
    std::vector<std::pair<std::string, int>> named;  // tag, lowest priority echoed
};
LogTags parseLogTags(const std::string& spec);
bool echoes(const LogTags& tags, int priority, const std::string& tag);
// Reads ANDROID_LOG_TAGS again; the stand-in reads it once, at its first line, otherwise.
void readLogTags();

}  // namespace hostlog
