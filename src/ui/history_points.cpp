/*
 * Turns a day's records into chart samples one for one and in order, so that sample i stays record
 * i.
 */
#include "ui/history_points.h"

namespace tuner {

ChartSamples HistoryPoints::convert() const {
    using Form = RecordFields::Form;
    ChartSamplesBuilder builder(day_->size());
    for (std::size_t i = 0; i < day_->size(); ++i) {
        const RecordFields& f = day_->fields(i);
        if (f.pv == Form::other || f.sv == Form::other || f.mv == Form::other) {
            builder.add(day_->record(i));
            continue;
        }
        // A form that is neither usual nor other becomes an absent value, so the record still
        // takes its place.
        const auto number = [](Form form, double value) {
            return form == Form::usual ? std::optional<double>(value) : std::nullopt;
        };
        builder.add_usual(number(f.pv, f.pv_value), number(f.sv, f.sv_value),
                          f.mv == Form::usual ? std::optional<std::string_view>(f.mv_text) : std::nullopt);
    }
    return builder.finish();
}

}  // namespace tuner
