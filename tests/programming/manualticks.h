#pragma once

#include "programming/ackwait.h"

// The acknowledgement wait's timer, cranked by hand.
class ManualTicks : public pbx::TickSource {
public:
    void start() override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    // One tick when running; returns whether it ran.
    bool tick()
    {
        if (!active)
            return false;
        onTick();
        return true;
    }
    bool active = false;
};
