// Drawing of the query builder: the boxes of the query nodes and the shaded connectors between them,
// through the device context, so the window, its pictures and any print come from one routine.
#pragma once

#include <string_view>

#include "platform/qt/dc.h"
#include "query/graphic_composable.h"

class QPaintDevice;
class QueryBuilderModel;

namespace quon {

// The box font: Arial with a character height of 11 pixels, normal (400) or bold (700).
platform::qt::LogFont BoxFont(int weight = 400);

// Widths in the normal box font on a device (none: the screen), so that the layout measured outside
// painting matches what the paint shows.
class BoxTextMetrics : public TextMetrics {
public:
    explicit BoxTextMetrics(const QPaintDevice* device = nullptr);
    std::size_t FittingCharacters(std::string_view text, int width) const override;

private:
    QFont font_;
};

// One box: shadow, body (blue-grey when selected, red outline at top level), title, the operator's icon
// or the wrapped text, and one dot per input.
void DrawComponent(platform::qt::DC& dc, const GraphicComposable& node, int sx, int sy);
// The connectors, then every box over their ends.
void DrawBuilderModel(platform::qt::DC& dc, const QueryBuilderModel& model, int sx, int sy);

} // namespace quon
