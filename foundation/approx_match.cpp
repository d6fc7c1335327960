// Approximate string matching: alignment with free end gaps, confusable letters and swapped neighbours.
//
// Values are kept in three rolling rows (the swap looks two rows back) and 64-bit, so long texts cannot
// overflow the gap sums; only the moves are kept for the whole table, one byte per cell, for the trace-back.
#include "foundation/approx_match.h"

#include <cstdint>
#include <limits>

namespace {

enum Move : std::uint8_t { kNone = 0, kSkipPattern = 1, kPair = 2, kSkipText = 3, kSwap = 4 };

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// A byte paired with itself scores 100 and unrelated bytes score 0. The second loop extends the
// 100 to the same letter in the other case, so 'a' against 'A' is a full match.
ApproxMatch::ApproxMatch() : table_(256 * 256, 0) {
    for (int c = 0; c < 256; ++c)
        table_[c * 256 + c] = 100;
    for (char c = 'a'; c <= 'z'; ++c)
        SetPairScore(c, c, 100);
    const struct {
        char a, b;
        int score;
    } pairs[] = {{'b', 'p', 70}, {'c', 's', 50}, {'c', 'k', 50}, {'d', 't', 70}, {'f', 'v', 70},
                 {'g', 'j', 70}, {'i', 'y', 70}, {'m', 'n', 70}, {'s', 'z', 70}};
    for (const auto& p : pairs)
        SetPairScore(p.a, p.b, p.score);
}

// Writes both orders, which keeps the table symmetric, and a later call overwrites an earlier
// score. The casts to unsigned char keep bytes from 128 up from becoming negative indexes.
void ApproxMatch::SetPairScore(char a, char b, int score) {
    for (char x : {Lower(a), Upper(a)})
        for (char y : {Lower(b), Upper(b)}) {
            const auto ux = static_cast<unsigned char>(x), uy = static_cast<unsigned char>(y);
            table_[ux * 256 + uy] = score;
            table_[uy * 256 + ux] = score;
        }
}

// Cell (i, j) holds the best score for the first i characters of the text against the first j of
// the pattern. The move table takes (n + 1) * (m + 1) bytes, so memory grows with the product of
// both lengths. An empty pattern scores 0 and gives start and end equal to the text length.
int ApproxMatch::Match(std::string_view text, std::string_view pattern, int& start, int& end) const {
    const std::size_t n = text.size(), m = pattern.size();
    const std::size_t w = m + 1;
    std::vector<std::uint8_t> moves((n + 1) * w, kNone);
    std::vector<std::int64_t> rows(3 * w, 0);
    // Row i reuses the storage of row i - 3, which no later step reads.
    auto row = [&](std::size_t i) { return rows.data() + (i % 3) * w; };
    auto score = [&](char a, char b) {
        return PairScore(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
    };

    for (std::size_t i = 0; i <= n; ++i) {
        std::int64_t* cur = row(i);
        const std::int64_t* up = i > 0 ? row(i - 1) : nullptr;
        const std::int64_t* up2 = i > 1 ? row(i - 2) : nullptr;
        std::uint8_t* mv = moves.data() + i * w;
        for (std::size_t j = 0; j <= m; ++j) {
            if (i == 0 && j == 0) {
                cur[0] = 0;
                mv[0] = kNone;
                continue;
            }
            std::int64_t best = std::numeric_limits<std::int64_t>::min();
            std::uint8_t move = kNone;
            // Later candidates replace earlier ones only when strictly larger.
            if (i > 0) {
                // Skipping text is free before the first pattern character (j is 0) and after the
                // last (j is m). Pattern "abc" in "xabcy" therefore keeps its full 300.
                const int pen = freeEndGaps_ && (j == 0 || j == m) ? 0 : gapPenalty_;
                if (up[j] - pen > best) {
                    best = up[j] - pen;
                    move = kSkipText;
                }
            }
            if (j > 0) {
                // Pattern characters hanging over either end of the text are free as well: "abc"
                // against the text "ab" scores 200, with no charge for the c.
                const int pen = freeEndGaps_ && (i == 0 || i == n) ? 0 : gapPenalty_;
                if (cur[j - 1] - pen > best) {
                    best = cur[j - 1] - pen;
                    move = kSkipPattern;
                }
            }
            if (i > 0 && j > 0) {
                const std::int64_t v = up[j - 1] + score(text[i - 1], pattern[j - 1]);
                if (v > best) {
                    best = v;
                    move = kPair;
                }
            }
            if (i > 1 && j > 1) {
                // Pairs the two characters crosswise for 100 less. Text "xaby" against pattern
                // "xbay" gets 100 for x, 100 + 100 - 100 for the swap and 100 for y, so 300, where
                // two gaps or two mismatched pairs would leave 200.
                const std::int64_t v = up2[j - 2] + score(text[i - 2], pattern[j - 1]) +
                                       score(pattern[j - 2], text[i - 1]) - 100;
                if (v > best) {
                    best = v;
                    move = kSwap;
                }
            }
            cur[j] = best;
            mv[j] = move;
        }
    }

    // Trace back from the corner; the text before start and after end was skipped at no cost.
    std::int64_t i = static_cast<std::int64_t>(n), j = static_cast<std::int64_t>(m);
    std::int64_t s = i, e = i;
    while (j > 0) {
        switch (moves[static_cast<std::size_t>(i) * w + static_cast<std::size_t>(j)]) {
        case kSkipPattern:
            --j;
            break;
        case kSkipText:
            --i;
            break;
        case kSwap:
            i -= 2;
            j -= 2;
            break;
        // Covers kPair. kNone is stored at the origin, where j is 0 and the loop has already
        // ended.
        default:
            --i;
            --j;
            break;
        }
        if (i < 0) break;
        if (j == 0)
            s = i;
        else if (j == static_cast<std::int64_t>(m))
            e = i;
    }
    start = static_cast<int>(s < 0 ? 0 : s);
    end = static_cast<int>(e);
    return static_cast<int>(row(n)[m]);
}
