#pragma once

#include <QString>

#include "chart/trace_chart.h"
#include "tuning/answer_pictures.h"

class QWidget;

namespace tuner {

// The pictures of a tuning answer as the boxes of the tuning flow show them, under
// their text, side by side:
//   - the window: the model's PV ("模型PV") over the recorded one ("实测PV"), with the
//     band of the models the window could not tell apart;
//   - the predicted set-value change and load: "推荐参数" against "当前参数" (the
//     settings that run now, where the service knew them), each with its band, SV, the
//     load's time marked, and the overshoot and settling time of the settings the box
//     is about written beside them in their colour.
// In the recommendation box the prediction is of both settings; in the information
// box, where the answer is what runs now, of the answer's alone as "当前参数".
enum class AnswerBoxKind { recommendation, information };
TraceChart window_chart(const WindowFitPicture& window);
TraceChart prediction_chart(const PredictionPicture& prediction, AnswerBoxKind kind);

// "{n} 秒" under two minutes, "{m} 分钟" under two hours, "{h} 小时" beyond, to one
// decimal where it is not whole.
QString duration_text(double seconds);

// Both charts in a row, for a box's layout.
QWidget* answer_charts(const AnswerPictures& pictures, AnswerBoxKind kind, QWidget* parent);

}  // namespace tuner
