// Approximate string matching: the best-fitting place of a pattern in a text, scored by alignment.
#pragma once

#include <string_view>
#include <vector>

// Dynamic-programming alignment over a 256 x 256 table of byte-pair scores. The text may be entered and
// left anywhere at no cost; inside, a skipped character costs the gap penalty and swapped neighbours
// score as a pair less 100. A perfect match scores 100 per pattern character.
class ApproxMatch {
public:
    ApproxMatch();
    virtual ~ApproxMatch() = default;

    // The score of the best alignment; [start, end) is the matched part of the text (0-based).
    int Match(std::string_view text, std::string_view pattern, int& start, int& end) const;
    // Sets the score for the letters in all four combinations of case and in both orders.
    void SetPairScore(char a, char b, int score);
    int PairScore(unsigned char a, unsigned char b) const { return table_[a * 256 + b]; }
    int GapPenalty() const { return gapPenalty_; }

private:
    std::vector<int> table_;
    int gapPenalty_ = 50;
    bool freeEndGaps_ = true;
};
