#pragma once

// The helper's way back to the main program: the messages its lock state sends.
// The inter-process service implements it; tests count the calls. Both calls may
// come from any thread and return at once.
class VHMainProgramLink
{
public:
    virtual ~VHMainProgramLink() = default;

    // doLogin with the store's password, to the newest main-program connection.
    virtual void sendLogin() = 0;
    // doLogout, to the newest main-program connection.
    virtual void sendLogout() = 0;
};
