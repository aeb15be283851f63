/*
 * Finds the map entries of one COM number, asking a per-thread chain of scopes first and the map
 * itself only when no scope matches. Each new scope becomes the head and remembers the previous
 * one, so the walk goes from inner to outer.
 */
#include "devicelib/platform/ComPortMapEntries.h"

namespace ZoDor {
namespace {

// Per thread: a probe's entries are its own, so no other thread ever sees them.
thread_local ScopedComPortEntries* handedEntries = nullptr;

}  // namespace

std::vector<ComPortMapEntry> comPortEntriesIn(const std::vector<ComPortMapEntry>& map, int number) {
    std::vector<ComPortMapEntry> entries;
    for (const ComPortMapEntry& entry : map) {
        if (entry.number == number) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::vector<ComPortMapEntry> comPortEntriesOf(int number) {
    for (const ScopedComPortEntries* scope = handedEntries; scope != nullptr;
         scope = scope->outer_) {
        // A match with no entries still ends the search and returns an empty list, without reading
        // the map.
        if (scope->number_ == number) {
            return scope->entries_;
        }
    }
    return comPortEntriesIn(readComPortMap(), number);
}

ScopedComPortEntries::ScopedComPortEntries(int number, std::vector<ComPortMapEntry> entries)
    : number_(number), entries_(std::move(entries)), outer_(handedEntries) {
    handedEntries = this;
}

// Restores the previous head, so scopes must end in reverse order of construction, on the thread
// that built them.
ScopedComPortEntries::~ScopedComPortEntries() { handedEntries = outer_; }

}  // namespace ZoDor
