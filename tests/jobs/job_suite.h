#pragma once

#include <QCoreApplication>
#include <QSignalSpy>
#include <string>

#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "instrument/identity.h"
#include "instrument/pid_cache.h"
#include "support/sim_suite.h"

namespace tuner_test {

// A simulator suite for the jobs: syncing on, the simulator's serial number known,
// an empty parameter cache. Jobs run on the test thread; what they report reaches
// the bridge (and its spies) once deliver() has run what they posted to this, the
// window thread.
class JobSuite : public SimSuite {
  protected:
    void SetUp() override {
        SimSuite::SetUp();
        tuner::_syncing = true;
        tuner::SERIAL_NO.set(std::string("SIM00001"));
        tuner::_cached_pid.set(tuner::PidSet{});
    }
    void TearDown() override {
        // Reports a test left undelivered must not reach the next test's spies.
        QCoreApplication::removePostedEvents(&tuner::bridge);
        tuner::_syncing = false;
        tuner::SERIAL_NO.set(std::nullopt);
        SimSuite::TearDown();
    }

    static void deliver() { QCoreApplication::sendPostedEvents(); }
    static tuner::Map last_map(QSignalSpy& spy) { return spy.last().at(0).value<tuner::Map>(); }
};

}  // namespace tuner_test
