#pragma once

#include <QObject>
#include <QString>

#include "base/guarded.h"
#include "base/map.h"

Q_DECLARE_METATYPE(tuner::Map)

namespace tuner {

// Carries job results to the window thread. Jobs emit from their own threads, the
// window's handlers are connected with automatic connections and so run queued in
// the window thread; every payload is copied at emission.
//
// Map payloads that report a failure hold the single member "error".
class Bridge : public QObject {
    Q_OBJECT
  public:
    Bridge();

  signals:
    void status(bool connected, const QString& text);
    void data(const tuner::Map& poll);   // PollData
    void pid(const tuner::Map& params);  // p1, p2, rt, or an error map
    void aux(const tuner::Map& params);  // fil, ctl, chy, fimv (each may be null), or an error map
    void write_done(const QString& name, bool ok);
    void message(const QString& text);
    void ai_status(const QString& text);
    void ai_result(const tuner::Map& result);  // AiRecommendation with count, or an error map
    void device_info(const tuner::Map& info);  // serial, model, version, or an error map
};

// The one bridge, created while the program loads and never destroyed.
inline Bridge& bridge = never_destroyed<Bridge>();

}  // namespace tuner
