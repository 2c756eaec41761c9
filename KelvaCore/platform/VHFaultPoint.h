#pragma once

#include <functional>

// Named points between the steps of multi-step file operations (restores,
// moves, exports), where a test can stand in for a crash: the hook sees the
// files exactly as a kill at that instant would leave them. Without a hook
// installed a point costs one atomic load.
class VHFaultPoint final
{
public:
    VHFaultPoint() = delete;

    using Hook = std::function<void(const char *point)>;

    static void hit(const char *point);

    // Installs `hook` for as long as the object lives (tests only; one at a time).
    class Scope final
    {
    public:
        explicit Scope(Hook hook);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Hook m_hook;
    };
};
