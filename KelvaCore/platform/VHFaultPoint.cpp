/*
 * Runs the hook a test has installed, if any, through an atomic pointer to the function object
 * that the Scope holds.
 */
#include "VHFaultPoint.h"

#include <atomic>

namespace {
std::atomic<const VHFaultPoint::Hook *> installed{nullptr};
}

void VHFaultPoint::hit(const char *point)
{
    if (const Hook *hook = installed.load(std::memory_order_acquire))
        (*hook)(point);
}

VHFaultPoint::Scope::Scope(Hook hook) : m_hook(std::move(hook))
{
    installed.store(&m_hook, std::memory_order_release);
}

VHFaultPoint::Scope::~Scope()
{
    installed.store(nullptr, std::memory_order_release);
}
