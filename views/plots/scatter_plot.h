// The scatter plot (every profile against the x-axis profile, entry by entry) and the MA plot (two
// profiles X and Y as points (A, M) = ((X + Y) / 2, X - Y), values as they are). Both share one drawing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "views/plots/plot_type_base.h"

struct KElement;

namespace views {

// M = X - Y and A = (X + Y) / 2 with their propagated errors; absent when X or Y is absent.
KElement MaDifference(const KElement& x, const KElement& y);
KElement MaAverage(const KElement& x, const KElement& y);

// The y caption's names fitted to a height: the names shown (shortened when the list does not fit), the
// font height and whether "..." follows. `width` gives a name's pixel width at the final font; `shorten`
// cuts a name to a pixel width.
struct FittedNames {
    std::vector<std::string> names;
    int fontHeight = 0;
    bool ellipsis = false;
};
template <class Width, class Shorten>
FittedNames FitProfileNames(std::vector<std::string> names, std::size_t xCaptionLength, int available,
                            int symbolSize, Width width, Shorten shorten);

class ScatterPlot : public PlotTypeBase {
public:
    ScatterPlot(PlotSettings& settings, session::KSubsetAccess subset, session::Session& session)
        : PlotTypeBase(settings, std::move(subset), session) {}
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) override;
    session::CurveItem* ProfileAt(int x, int y) override;
    int PositionOfEntry(std::uint32_t entry) override;
    bool IsMa() const { return ma_ != 0; }

    // The current profile, else the first of a list of two or more; stored in the settings.
    session::CurveItem* ChooseXAxisProfile();

protected:
    struct Point {
        int x, y;
        std::uint32_t entry;
    };
    // The pixel point of the entry under the last draw's mapping; none when a value is absent.
    std::optional<Point> PointOf(const session::CurveItem& profile, std::uint32_t entry) const;
    // Profiles other than the x-axis profile in list order.
    std::vector<session::CurveItem*> PlottedProfiles() const;

    std::uint8_t ma_ = 0;

private:
    void DrawCaptions(platform::qt::DC& dc, platform::qt::Rect& rect, int S, int band, int& g);
    void DrawPoints(platform::qt::DC& dc, const platform::qt::Rect& rect);
};

class MaPlot : public ScatterPlot {
public:
    MaPlot(PlotSettings& settings, session::KSubsetAccess subset, session::Session& session)
        : ScatterPlot(settings, std::move(subset), session) {
        ma_ = 1;
    }
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) override;
    session::CurveItem* ProfileAt(int, int) override { return nullptr; }
    int PositionOfEntry(std::uint32_t entry) override;
};

// ---------------------------------------------------------------- caption fitting

template <class Width, class Shorten>
FittedNames FitProfileNames(std::vector<std::string> names, std::size_t xCaptionLength, int available,
                            int symbolSize, Width width, Shorten shorten) {
    FittedNames out;
    std::size_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        total += names[i].size() + (i ? 2 : 0);
    const int E = available;
    const std::size_t P = std::max(total, xCaptionLength);
    const int low = 2 * symbolSize / 3;
    int g = symbolSize;
    if (P > 0) g = static_cast<int>(static_cast<float>(E) / (static_cast<float>(P) * 2.0f / 3.0f));
    g = std::clamp(g, low, std::max(low, symbolSize));
    out.fontHeight = g;
    const bool fits = static_cast<float>(total) * 2.0f * static_cast<float>(g) / 3.0f < static_cast<float>(E);
    if (fits || names.empty()) {
        out.names = std::move(names);
        return out;
    }
    std::size_t shown = names.size();
    if (names.size() > 10) {
        int longest = 0;
        for (const std::string& n : names)
            longest = std::max(longest, width(n));
        shown = std::min(shown, static_cast<std::size_t>(std::max(1, E / (longest + 2))));
    }
    const int each = E / static_cast<int>(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        std::string n = names[i];
        shorten(n, each);
        out.names.push_back(std::move(n));
    }
    out.ellipsis = shown < names.size();
    return out;
}

} // namespace views
