#pragma once

// Request documents as the tool posts them, from windows recorded from the simulated
// controller or written record by record, for the answers' tests.
#include "base/map.h"

namespace tuning_test {

// The document for `data` with `sv` as its SV and the simulator's default settings as
// its PID.
tuner::Map document(tuner::Map data, tuner::Map sv = 100.0);
// The same without a PID: the settings that run now unknown.
tuner::Map document_without_pid(tuner::Map data, tuner::Map sv = 100.0);

// One history record.
tuner::Map row(tuner::Map pv, tuner::Map mv);
// `count` equal records.
tuner::Map records(int count, double pv, const char* mv);

// The oven warming up from the ambient under its poor settings, one record a second.
tuner::Map oven_records(int seconds = 1200);
// Ten minutes in which the output wanders slowly and the temperature does something else.
tuner::Map unrelated_records();
// Ten minutes of the oven whose output jumps at random from one second to the next.
tuner::Map jumping_output_records();
// Ten minutes in which the temperature climbs a degree and the output holds at 37 %.
tuner::Map still_output_records();

}  // namespace tuning_test
