#pragma once

#include <QColor>

class QPainter;

namespace tuner {

// The charts' dark style: the live chart's colours, and those of the small charts that
// picture a tuning answer beside it.
namespace chart_colours {
inline const QColor BACKGROUND("#0b1220");
inline const QColor FRAME("#223044");
inline const QColor MUTED_TEXT("#64748b");  // "暂无数据", time labels
inline const QColor GRID("#1c2740");
inline const QColor SCALE_TEXT("#8ea0bf");
inline const QColor PV("#22d3ee");
inline const QColor SV("#f59e0b");
inline const QColor MV("#ef4444");
inline const QColor HIGHLIGHT_FILL(59, 130, 246, 40);
inline const QColor HIGHLIGHT_EDGE("#3b82f6");
inline const QColor HOVER_OUTLINE("#ffffff");
inline const QColor LEGEND_TEXT("#e2e8f0");
// A model's curve, and two settings told apart from it, from PV and SV and from each other.
inline const QColor MODEL("#f472b6");
inline const QColor FIRST_SETTINGS("#a78bfa");
inline const QColor SECOND_SETTINGS("#34d399");
// How opaque a band is over the background, of 255.
inline constexpr int BAND_ALPHA = 56;
}  // namespace chart_colours

// The background over the whole w x h area and the frame around it.
void draw_chart_background(QPainter& painter, int w, int h);

}  // namespace tuner
