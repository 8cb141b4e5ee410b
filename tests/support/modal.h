#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Answers the next modal widget of type W that opens, from inside its own event
// loop: message boxes and dialogs run exec(), so a test can only reach them there.
// Keep the returned timer alive for as long as the answer may be needed; dropping
// it cancels an answer that was never given.
template <class W>
[[nodiscard]] std::unique_ptr<QTimer> when_modal(std::function<void(W*)> answer, QWidget* except = nullptr) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, answer, except] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || w == except || !w->isVisible()) return;
        raw->stop();
        answer(w);
    });
    raw->start();
    return timer;
}
