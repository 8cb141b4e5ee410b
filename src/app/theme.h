#pragma once

#include <QString>

namespace tuner {

// The application style sheet with {arrow path} replaced by `arrow_path`, every
// backslash in it turned into a forward slash (a style sheet url() needs them so).
QString build_style(const QString& arrow_path);

// The sheet the whole program wears, built once from the resource path of
// down_arrow.svg; never changed afterwards.
const QString& STYLE();

}  // namespace tuner
