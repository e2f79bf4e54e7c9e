#pragma once

// The test's own thread is the framework's message thread: messages are
// delivered when a test pumps them, never behind its back.

#include "tests/support/WaitUntil.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own Linux message step, declared as its plug-in client declares it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kalto::test
{

// Delivers every message waiting: change messages, async updates, repaints.
inline void pumpMessages()
{
    // Never with false: that blocks until a message comes.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Delivers messages as they come (timers included) until `holds` comes
// true; whether it did before the deadline.
template <typename Condition>
bool pumpUntil (Condition holds, std::chrono::seconds within = stateDeadline)
{
    const Deadline deadline (within);
    for (;;)
    {
        pumpMessages();
        if (holds())
            return true;
        if (deadline.passed())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

} // namespace kalto::test
