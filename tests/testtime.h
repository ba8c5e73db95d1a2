#pragma once

// Bounds of the tests' waits. They only say how long a test waits before it
// gives up on something that should happen, never how fast it must happen.
// The sanitizer build runs every program two to three times slower and sets
// PBX_TEST_TIME_SCALE=3 (cmake/PbxTest.cmake); the bounds stretch with it.

#include <QtGlobal>

inline int testTimeScale()
{
    static const int scale = qBound(1, qEnvironmentVariableIntValue("PBX_TEST_TIME_SCALE"), 20);
    return scale;
}

// A wait bound in milliseconds, stretched for slow builds.
inline int waitMs(int ms)
{
    return ms * testTimeScale();
}
