#include "support/spelling.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The longest name worth comparing: the longest known name of either
// version is under twenty letters, and two edits cannot bridge a greater
// difference in length. It also keeps each comparison small, whatever a
// hostile file names its elements.
constexpr size_t kComparedMax = 32;

// The fold the readers compare names by, and '_' for '-': what a spelling
// costs nothing for.
char folded(char c)
{
    if (c == '-')
        return '_';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The optimal string alignment distance (edits as spelling_closest counts
// them) of two folded names of at most kComparedMax bytes, or some number
// above `limit` once it is sure to exceed it. It runs for every element a
// file misspells, so it works row by row, and stops at the first row that
// is all above the limit: the rows below only grow.
size_t edit_distance(const char *a, size_t alen, const char *b, size_t blen, size_t limit)
{
    using row = std::array<unsigned char, kComparedMax + 1>;
    row before, previous, current; // rows i - 2, i - 1 and i
    for (size_t j = 0; j <= blen; j++)
        previous[j] = static_cast<unsigned char>(j);
    for (size_t i = 1; i <= alen; i++) {
        current[0] = static_cast<unsigned char>(i);
        unsigned int least = current[0];
        for (size_t j = 1; j <= blen; j++) {
            const unsigned int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            unsigned int d =
                std::min({previous[j] + 1u, current[j - 1] + 1u, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[j - 2] + 1u);
            current[j] = static_cast<unsigned char>(d);
            least = std::min(least, d);
        }
        if (least > limit)
            return limit + 1;
        before = previous;
        previous = current;
    }
    return previous[blen];
}

} // namespace

const char *spelling_closest(const char *name, std::span<const char *const> known)
{
    const size_t len = strnlen(name, kComparedMax + 1);
    if (len > kComparedMax)
        return nullptr;
    std::array<char, kComparedMax> name_folded;
    std::transform(name, name + len, name_folded.begin(), folded);
    const char *best = nullptr;
    size_t best_distance = kComparedMax + 1;
    bool tie = false;
    for (const char *candidate : known) {
        const size_t candidate_len = strnlen(candidate, kComparedMax + 1);
        if (candidate_len > kComparedMax)
            continue;
        const size_t allowed = candidate_len <= 4 ? 1 : 2;
        const size_t apart = len > candidate_len ? len - candidate_len : candidate_len - len;
        if (apart > allowed)
            continue;
        std::array<char, kComparedMax> candidate_folded;
        std::transform(candidate, candidate + candidate_len, candidate_folded.begin(), folded);
        const size_t distance = edit_distance(name_folded.data(), len, candidate_folded.data(),
                                              candidate_len, allowed);
        if (distance > allowed || distance > best_distance)
            continue;
        tie = distance == best_distance;
        best = candidate;
        best_distance = distance;
    }
    return tie ? nullptr : best;
}
