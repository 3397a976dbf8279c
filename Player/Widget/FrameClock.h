#pragma once
// What paces the widget's timeline: a repeating beat at the frame interval.
// The widget runs on a Qt timer; a test hands it a clock it steps by hand,
// so a frame goes by when the test says and no test waits on the wall clock.

#include <QTimer>

#include <functional>

namespace flash {

class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Beats every `intervalMs` from now on, until stop().
    virtual void start(int intervalMs) = 0;
    // Beats again at the interval last started with.
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int intervalMs() const = 0;

    // Called at each beat.
    std::function<void()> onBeat;
};

// The clock of a running program: a precise Qt timer.
class TimerFrameClock final : public FrameClock {
public:
    TimerFrameClock()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onBeat)
                onBeat();
        });
    }
    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void resume() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int intervalMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

// A clock that beats only when told: step(n) gives n beats if it is running.
class SteppedFrameClock final : public FrameClock {
public:
    void start(int intervalMs) override
    {
        m_interval = intervalMs;
        m_active = true;
    }
    void resume() override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int intervalMs() const override { return m_interval; }
    // Beats that happened; a beat that stops the clock ends the steps.
    int step(int beats = 1)
    {
        int done = 0;
        for (; done < beats && m_active; ++done)
            if (onBeat)
                onBeat();
        return done;
    }

private:
    int m_interval = 0;
    bool m_active = false;
};

} // namespace flash
